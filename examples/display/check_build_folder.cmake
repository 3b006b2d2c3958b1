# SPDX-License-Identifier: MIT
#
# Stops a build in a build folder that came with a copy of the example (cp -r, an archive): its
# build files name the sources and the folder they were configured for by their full paths, so
# they would build that folder's firmware, from its sources, and report success. Two things say
# where the build really runs: make's own folder (MADE_IN, with a Makefile generator), and the
# source folder a preset's build was asked for (DISPLAY_PRESET_SOURCE_DIR, set by
# CMakePresets.json). A build folder configured for another one stops here, before anything is
# built, and says what to do.
#
#   cmake -DSOURCE_DIR=DIR -DBINARY_DIR=DIR [-DMADE_IN=DIR] -P check_build_folder.cmake
cmake_minimum_required(VERSION 3.21)

file(REAL_PATH "${SOURCE_DIR}" source)
file(REAL_PATH "${BINARY_DIR}" binary)
file(RELATIVE_PATH folder "${source}" "${binary}")
set(running_in "")
string(STRIP "${MADE_IN}" made_in)
if(made_in)
    file(REAL_PATH "${made_in}" made_in)
    if(NOT made_in STREQUAL binary)
        set(running_in "${made_in}")
    endif()
endif()
if(NOT running_in AND DEFINED ENV{DISPLAY_PRESET_SOURCE_DIR})
    file(REAL_PATH "$ENV{DISPLAY_PRESET_SOURCE_DIR}" asked)
    if(NOT asked STREQUAL source)
        set(running_in "${asked}/${folder}")
    endif()
endif()
if(running_in)
    message(FATAL_ERROR "The build folder ${running_in} belongs to another source folder: it was "
        "configured in ${BINARY_DIR} for the sources in ${SOURCE_DIR}, and came with a copy of "
        "them. Building it would build that folder's firmware. Remove it (rm -rf ${folder}), then "
        "configure this copy again (cmake --preset ...).")
endif()
