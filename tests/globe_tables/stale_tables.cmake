# SPDX-License-Identifier: MIT
#
# A picture changed by hand without regenerating the tables: the configure of the module, on its
# own, stops naming globe_tables; taken in by a firmware's project it only warns; once
# globe_tables has run, the configure passes. Run as cmake -DSOURCE=... -DGLOBE_TABLES=...
# -DBINARY=... -P stale_tables.cmake.
include(${CMAKE_CURRENT_LIST_DIR}/../support/picture_values.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../support/run_command.cmake)

file(REMOVE_RECURSE ${BINARY})
set(copy ${BINARY}/tree)
foreach(folder globe progs)
    file(COPY ${SOURCE}/${folder} DESTINATION ${copy})
endforeach()
file(READ ${copy}/globe/pictures/banner.txt banner)
# The first LED switched.
set(changed "${banner}")
switch_led(changed 0 first)
file(WRITE ${copy}/globe/pictures/banner.txt "${changed}")

function(configure source binary expect_failure)
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${source} -B ${binary}
        RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(expect_failure AND result EQUAL 0)
        message(FATAL_ERROR "the configure of ${source} passed with a stale table:\n${out}${err}")
    endif()
    if(NOT expect_failure AND NOT result EQUAL 0)
        message(FATAL_ERROR "the configure of ${source} failed:\n${out}${err}")
    endif()
    # CMake wraps a long message at spaces, at a width of its own: read as one line.
    string(REGEX REPLACE "[ \n]+" " " err "${err}")
    set(said "${err}" PARENT_SCOPE)
endfunction()

configure(${copy}/globe ${BINARY}/alone TRUE)
if(NOT said MATCHES "globe_data.inc is stale" OR NOT said MATCHES "globe_tables")
    message(FATAL_ERROR "the refusal does not name the file and globe_tables:\n${said}")
endif()

# A firmware's project that takes the module in: a warning, and its build goes on.
file(WRITE ${BINARY}/firmware/CMakeLists.txt "cmake_minimum_required(VERSION 3.21)\n"
    "project(firmware C)\nadd_subdirectory(${copy}/globe globe)\n")
configure(${BINARY}/firmware ${BINARY}/firmware-build FALSE)
if(NOT said MATCHES "CMake Warning" OR NOT said MATCHES "globe_tables")
    message(FATAL_ERROR "taken in, a stale table gives no warning naming globe_tables:\n${said}")
endif()

run(${GLOBE_TABLES} --root ${copy})
configure(${copy}/globe ${BINARY}/alone FALSE)
if(said MATCHES "stale")
    message(FATAL_ERROR "still said stale:\n${said}")
endif()

# A picture changed after the configure: the build configures again, and stops.
file(WRITE ${copy}/globe/pictures/banner.txt "${banner}")
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY}/alone RESULT_VARIABLE result
    OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(result EQUAL 0 OR NOT "${out}${err}" MATCHES "globe_tables")
    message(FATAL_ERROR "a picture changed after the configure went unseen:\n${out}${err}")
endif()
