# SPDX-License-Identifier: MIT
#
# Prints the display module's footprint (code, read-only data, data, bss) and fails when any of
# its data would take RAM: every table belongs in flash.
#
#   cmake -DLIBRARY=libglobe.a -DSIZE=size -DNM=nm -P footprint.cmake

foreach(variable LIBRARY SIZE NM)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "footprint.cmake needs -D${variable}=...")
    endif()
endforeach()

execute_process(COMMAND ${SIZE} -A -d ${LIBRARY}
    OUTPUT_VARIABLE sections RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${SIZE} could not read ${LIBRARY}")
endif()

# Section names and sizes: ".rodata   2064   0" and the like, once for each object.
set(code 0)
set(read_only 0)
set(data 0)
set(bss 0)
string(REGEX MATCHALL "\n\\.[A-Za-z0-9_.]+ +[0-9]+" rows "${sections}")
foreach(row IN LISTS rows)
    string(REGEX REPLACE "^\n(\\.[A-Za-z0-9_.]+) +([0-9]+)$" "\\1;\\2" pair "${row}")
    list(GET pair 0 name)
    list(GET pair 1 bytes)
    if(name MATCHES "^\\.text")
        math(EXPR code "${code} + ${bytes}")
    elseif(name MATCHES "^\\.rodata")
        math(EXPR read_only "${read_only} + ${bytes}")
    elseif(name MATCHES "^\\.data")
        math(EXPR data "${data} + ${bytes}")
    elseif(name MATCHES "^\\.bss")
        math(EXPR bss "${bss} + ${bytes}")
    endif()
endforeach()

math(EXPR flash "${code} + ${read_only} + ${data}")
math(EXPR ram "${data} + ${bss}")
message("Footprint of ${LIBRARY}:")
message("  code (.text)              ${code} bytes")
message("  read-only data (.rodata)  ${read_only} bytes")
message("  data (.data)              ${data} bytes")
message("  bss (.bss)                ${bss} bytes")
message("  flash ${flash} bytes, RAM ${ram} bytes")

# Every table must be read-only ('R' or 'r' in nm's listing), and nothing may be writable.
execute_process(COMMAND ${NM} ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${NM} could not read ${LIBRARY}")
endif()
set(faults "")
foreach(table pin globe1 globe2 w)
    if(NOT symbols MATCHES "(^|\n)[0-9a-fA-F]+ [Rr] ${table}(\n|$)")
        string(APPEND faults "\n  table ${table} is not in read-only data")
    endif()
endforeach()
string(REGEX MATCHALL "(^|\n)[0-9a-fA-F]+ [BbDdCc] [^\n]+" writable "${symbols}")
foreach(symbol IN LISTS writable)
    string(STRIP "${symbol}" symbol)
    string(APPEND faults "\n  ${symbol} takes RAM")
endforeach()
if(ram GREATER 0)
    string(APPEND faults "\n  ${ram} bytes of data and bss take RAM")
endif()
if(faults)
    message(FATAL_ERROR "The module's data must all be in flash:${faults}")
endif()
