# SPDX-License-Identifier: MIT
#
# Stops a build in a build folder that came with a copy of the example (cp -r, an archive): its
# build files name the sources and the folder they were configured for by their full paths, so
# they would build that folder's firmware, from its sources, and report success. The presets'
# builds say which source folder they were asked for (DISPLAY_PRESET_SOURCE_DIR, in
# CMakePresets.json); a build folder configured for another one stops here, before anything is
# built, and says what to do.
#
#   cmake -DSOURCE_DIR=DIR -DBINARY_DIR=DIR -P check_build_folder.cmake
cmake_minimum_required(VERSION 3.21)

if(NOT DEFINED ENV{DISPLAY_PRESET_SOURCE_DIR})
    return()
endif()
file(REAL_PATH "$ENV{DISPLAY_PRESET_SOURCE_DIR}" asked)
file(REAL_PATH "${SOURCE_DIR}" configured)
if(asked STREQUAL configured)
    return()
endif()
file(RELATIVE_PATH folder "${SOURCE_DIR}" "${BINARY_DIR}")
message(FATAL_ERROR "The build folder ${asked}/${folder} belongs to another source folder: it was "
    "configured in ${BINARY_DIR} for the sources in ${SOURCE_DIR}, and came with a copy of them. "
    "Building it would build that folder's firmware. Remove it (rm -rf ${folder}), then configure "
    "this copy again (cmake --preset ...).")
