# SPDX-License-Identifier: MIT
#
# The display example as a user starts a firmware from it: copied out of the repository, its
# display_config.h and display.ld changed for a board, configured and built with the commands of
# its README (its CMake presets), run on QEMU with its run-on-qemu.sh and checked by the
# repository's display_watch, unchanged.
#
#   cmake -DEXAMPLE=DIR -DBINARY=DIR -DWAY=dir|fetch|none -DREPOSITORY=DIR -DWATCH=display_watch
#         ["-DCONFIG=NAME=VALUE;..."] ["-DMEMORY=FLASH=256K;RAM=16K"] ["-DSIZES=text;..."]
#         [-DFAILS=TEXT] [-DRUN=OFF] [-DREVOLUTIONS=N] -P example_copy.cmake
# WAY: the module from GLOBE_DIR, fetched from a commit of REPOSITORY's working tree, or not
# given. FAILS: the
# configure or build must fail with this text. SIZES: texts the linker's memory report must show.
# RUN=OFF: built only, not run and watched (a firmware the cost report's check is to refuse).
# REVOLUTIONS: the test build's run ends after N revolutions, not the emulator preset's 130.
# The copy's image and trace are left as BINARY/copy/build-emulator/display.elf and BINARY/trace.
cmake_minimum_required(VERSION 3.21)
include(${CMAKE_CURRENT_LIST_DIR}/../support/run_command.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../support/working_tree_commit.cmake)

set(copy ${BINARY}/copy)
file(REMOVE_RECURSE ${BINARY})
file(MAKE_DIRECTORY ${BINARY})
file(COPY ${EXAMPLE}/ DESTINATION ${copy} PATTERN "build*" EXCLUDE)

# Edits a copied file: each NAME=VALUE of `changes` replaces the value after `prefix`NAME.
function(change file changes line_pattern)
    file(READ ${copy}/${file} text)
    foreach(change IN LISTS changes)
        string(REGEX MATCH "^([A-Z_]+)=(.*)$" pair "${change}")
        set(name ${CMAKE_MATCH_1})
        set(value ${CMAKE_MATCH_2})
        string(REPLACE "NAME" "${name}" pattern "${line_pattern}")
        if(NOT text MATCHES "${pattern}")
            message(FATAL_ERROR "${file} has no ${name} to change")
        endif()
        string(REGEX REPLACE "${pattern}" "\\1${value}" text "${text}")
    endforeach()
    file(WRITE ${copy}/${file} "${text}")
endfunction()
change(display_config.h "${CONFIG}" "(#define NAME )[^\n]*")
change(display.ld "${MEMORY}" "(NAME \\([a-z]+\\) *: ORIGIN = 0x[0-9A-Fa-f]+, LENGTH = )[0-9]+K")

set(configure_options "")
if(WAY STREQUAL "dir")
    set(configure_options -DGLOBE_DIR=${REPOSITORY}/globe)
elseif(WAY STREQUAL "fetch")
    # A commit of the repository's working tree, fetched by that commit.
    commit_working_tree(${REPOSITORY} ${BINARY}/clone commit)
    set(configure_options -DGLOBE_GIT_REPOSITORY=${BINARY}/clone -DGLOBE_GIT_TAG=${commit})
endif()

if(DEFINED REVOLUTIONS)
    list(APPEND configure_options -DDISPLAY_RUN_REVOLUTIONS=${REVOLUTIONS})
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --preset emulator ${configure_options}
        -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
    WORKING_DIRECTORY ${copy} RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT failed)
    execute_process(COMMAND ${CMAKE_COMMAND} --build --preset emulator
        WORKING_DIRECTORY ${copy} RESULT_VARIABLE failed OUTPUT_VARIABLE build_out
        ERROR_VARIABLE build_err)
    string(APPEND out "${build_out}")
    string(APPEND err "${build_err}")
endif()
if(FAILS)
    string(FIND "${out}${err}" "${FAILS}" at)
    if(NOT failed OR at EQUAL -1)
        message(FATAL_ERROR "the copy should fail with \"${FAILS}\", but it ended with "
            "'${failed}':\n${out}${err}")
    endif()
    message("the copy fails as it should:\n${err}")
    return()
endif()
if(failed)
    message(FATAL_ERROR "the copy does not build:\n${out}${err}")
endif()
foreach(size IN LISTS SIZES)
    if(NOT out MATCHES "${size}")
        message(FATAL_ERROR "the build's size report does not show ${size}:\n${out}")
    endif()
endforeach()
message("${out}")

set(image ${copy}/build-emulator/display.elf)
if(DEFINED RUN AND NOT RUN)
    return()
endif()
execute_process(COMMAND ./run-on-qemu.sh ${image} ${BINARY}/trace
    WORKING_DIRECTORY ${copy} TIMEOUT 120 RESULT_VARIABLE result OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
if(NOT result STREQUAL "0")
    message(FATAL_ERROR "the copy ended with ${result}, not 0:\n${out}${err}")
endif()
execute_process(COMMAND ${WATCH} --image ${image} ${BINARY}/trace
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result STREQUAL "0" OR NOT out MATCHES "all as the tables say")
    message(FATAL_ERROR "display_watch finds faults in the copy's run (${result}):\n${out}${err}")
endif()
message("${out}")
