# SPDX-License-Identifier: MIT
#
# Writes the preview as one self-contained HTML file: index.html with its style sheet, the module's
# WebAssembly (as hexadecimal digits) and its ES modules inside, joined into one module script, so
# that it opens from file:// with no server and fetches nothing.
#   cmake -DSOURCE_DIR=preview -DMODULES=a.js,b.js -DWASM=globe.wasm -DOUTPUT=globe.html
#         -P bundle_page.cmake
# The modules are joined in the order given, each after those it imports; they import one another
# only with one-line `import { ... } from "./NAME.js";` and their top-level names differ.
file(READ "${SOURCE_DIR}/index.html" page)
file(READ "${SOURCE_DIR}/preview.css" style)
file(READ "${WASM}" wasm HEX)

set(script "")
string(REPLACE "," ";" modules "${MODULES}")
foreach(module IN LISTS modules)
    file(READ "${SOURCE_DIR}/${module}" text)
    string(REGEX REPLACE "\nimport {[^}]*} from \"\\./[a-z_]+\\.js\";" "\n" text "${text}")
    if(text MATCHES "\nimport ")
        message(FATAL_ERROR "${module} imports in a form the page's bundling does not join")
    endif()
    string(REPLACE "\nexport " "\n" text "${text}")
    string(APPEND script "// ---- ${module}\n${text}\n")
endforeach()
if(script MATCHES "</script")
    message(FATAL_ERROR "a module holds </script, which would end the page's script")
endif()

set(style_link "<link rel=\"stylesheet\" href=\"preview.css\">")
set(module_script "<script type=\"module\" src=\"page.js\"></script>")
foreach(part style_link module_script)
    string(FIND "${page}" "${${part}}" found)
    if(found EQUAL -1)
        message(FATAL_ERROR "index.html has no ${${part}}")
    endif()
endforeach()
string(REPLACE "${style_link}" "<style>\n${style}</style>" page "${page}")
string(REPLACE "${module_script}"
    "<script>globalThis.globeWasmHex = \"${wasm}\";</script>\n<script type=\"module\">\n${script}</script>"
    page "${page}")

# Wholly old or wholly new: written beside, then renamed over.
file(WRITE "${OUTPUT}.new" "${page}")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
