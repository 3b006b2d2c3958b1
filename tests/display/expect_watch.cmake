# SPDX-License-Identifier: MIT
#
# Runs display_watch and checks its exit status and what it printed.
#
#   cmake -DWATCH=display_watch "-DARGUMENTS=..." -DSTATUS=N [-DEXPECTED=FILE | "-DCONTAINS=a;b"]
#         ["-DLACKS=a;b"] [-DERROR=TEXT] [-DOUTPUT=FILE] -P expect_watch.cmake
# EXPECTED: standard output must be that file's text; CONTAINS: each text must be in it; LACKS:
# none of these texts may be; ERROR: standard error must contain that text. OUTPUT: standard
# output goes to that file (/dev/full, for a full output) instead. CAPTURE (a file ARGUMENTS
# write with --capture) and PRINTED=N: the faults not printed must be counted, as "and M more
# faults", M those of the capture but the N printed; so the count follows the run, not a number
# of today's data.
cmake_minimum_required(VERSION 3.21)

separate_arguments(arguments UNIX_COMMAND "${ARGUMENTS}")
if(OUTPUT)
    execute_process(COMMAND ${WATCH} ${arguments}
        RESULT_VARIABLE result OUTPUT_FILE ${OUTPUT} ERROR_VARIABLE err)
    set(out "")
else()
    execute_process(COMMAND ${WATCH} ${arguments}
        RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
endif()
set(faults "")
if(NOT result STREQUAL STATUS)
    string(APPEND faults "exit status ${result}, not ${STATUS}\n")
endif()
if(EXPECTED)
    file(READ ${EXPECTED} expected)
    if(NOT out STREQUAL expected)
        string(APPEND faults "standard output differs from ${EXPECTED}, which says\n${expected}")
    endif()
endif()
function(expect_in stream text name)
    string(FIND "${stream}" "${text}" at)
    if(at EQUAL -1)
        set(faults "${faults}no \"${text}\" in ${name}\n" PARENT_SCOPE)
    endif()
endfunction()
foreach(text IN LISTS CONTAINS)
    expect_in("${out}" "${text}" "standard output")
endforeach()
foreach(text IN LISTS LACKS)
    string(FIND "${out}" "${text}" at)
    if(NOT at EQUAL -1)
        string(APPEND faults "\"${text}\" in standard output\n")
    endif()
endforeach()
if(CAPTURE)
    file(READ ${CAPTURE} json)
    string(JSON recorded ERROR_VARIABLE problem LENGTH "${json}" faults)
    if(problem)
        string(APPEND faults "the capture ${CAPTURE} has no list of faults: ${problem}\n")
    else()
        math(EXPR rest "${recorded} - ${PRINTED}")
        expect_in("${out}" "\nand ${rest} more faults\n" "standard output (${recorded} in the capture)")
    endif()
endif()
if(ERROR)
    expect_in("${err}" "${ERROR}" "standard error")
endif()
if(faults)
    message(FATAL_ERROR "display_watch ${ARGUMENTS}:\n${faults}"
        "--- it printed:\n${out}--- and on standard error:\n${err}")
endif()
message("${out}${err}")
