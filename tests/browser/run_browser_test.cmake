# SPDX-License-Identifier: MIT
#
# Runs browser test scripts (SCRIPTS, a list) with node, in one process (in_one_browser.mjs), after
# checking that what they need is there: the page (built with clang and wasm-ld), node, Chromium and
# playwright-core (npm ci). A missing piece fails the test with what to install.
foreach(needed NODE CHROMIUM)
    if(NOT ${needed} OR ${needed} MATCHES "-NOTFOUND$")
        string(TOLOWER "${needed}" program)
        message(FATAL_ERROR "${program} was not found: scripts/install-build-deps.sh --tests "
            "installs it (or set GLOBE_${needed} in the build's cache)")
    endif()
endforeach()
if(NOT WASM_FOUND)
    message(FATAL_ERROR "the preview page was not built: it needs clang and wasm-ld "
        "(scripts/install-build-deps.sh --tests installs clang and lld)")
endif()
if(NOT EXISTS "${SOURCE_DIR}/node_modules/playwright-core/package.json")
    message(FATAL_ERROR "playwright-core is not installed: run scripts/install-build-deps.sh "
        "--tests, or `npm ci` in ${SOURCE_DIR}")
endif()
set(ENV{GLOBE_PREVIEW_PAGE} "${PAGE}")
set(ENV{GLOBE_CHROMIUM} "${CHROMIUM}")
set(ENV{GLOBE_SHOW_GLOBE} "${SHOW_GLOBE}")
set(ENV{GLOBE_TABLES} "${TABLES}")
set(ENV{GLOBE_DISPLAY_WATCH} "${WATCH}")
set(ENV{GLOBE_DISPLAY_IMAGE} "${IMAGE}")
set(ENV{GLOBE_SCREENSHOT} "${SCREENSHOT}")
set(ENV{GLOBE_BAD_PNGS} "${BAD_PNGS}")
set(ENV{GLOBE_OTHER_BOARD} "${OTHER_BOARD}")
set(ENV{GLOBE_SOURCE_DIR} "${SOURCE_DIR}")
set(ENV{GLOBE_BAD_PICTURES} "${SOURCE_DIR}/tests/fixtures/bad_pictures.tsv")
execute_process(COMMAND "${NODE}" "${CMAKE_CURRENT_LIST_DIR}/in_one_browser.mjs" ${SCRIPTS}
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the browser tests failed: ${status}")
endif()
