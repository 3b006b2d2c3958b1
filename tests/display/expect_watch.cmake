# SPDX-License-Identifier: MIT
#
# Runs display_watch and checks its exit status and what it printed.
#
#   cmake -DWATCH=display_watch "-DARGUMENTS=..." -DSTATUS=N [-DEXPECTED=FILE | "-DCONTAINS=a;b"]
#         [-DERROR=TEXT] -P expect_watch.cmake
# EXPECTED: standard output must be that file's text; CONTAINS: each text must be in it; ERROR:
# standard error must contain that text.
cmake_minimum_required(VERSION 3.21)

separate_arguments(arguments UNIX_COMMAND "${ARGUMENTS}")
execute_process(COMMAND ${WATCH} ${arguments}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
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
if(ERROR)
    expect_in("${err}" "${ERROR}" "standard error")
endif()
if(faults)
    message(FATAL_ERROR "display_watch ${ARGUMENTS}:\n${faults}"
        "--- it printed:\n${out}--- and on standard error:\n${err}")
endif()
message("${out}${err}")
