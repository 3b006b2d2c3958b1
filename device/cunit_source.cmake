# SPDX-License-Identifier: MIT
#
# Makes CUnit's sources ready for the device build: Debian's source package of the host's CUnit,
# fetched once into DEST and kept there, its upstream tarball unpacked, and the headers laid out as
# the host has them (CUnit/CUnit.h and the rest), with CUnit.h made from CUnit.h.in for the version.
#
#   cmake -DSOURCE_DIR=<project root> -DDEST=DIR -P cunit_source.cmake
cmake_minimum_required(VERSION 3.21)

file(GLOB tarball ${DEST}/cunit_*.orig.tar.*)
if(NOT tarball)
    execute_process(
        COMMAND ${SOURCE_DIR}/scripts/debian-source.sh libcunit1-dev ${DEST}
        RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "CUnit for the device needs Debian's source package of cunit; "
                            "see the message above")
    endif()
    file(GLOB tarball ${DEST}/cunit_*.orig.tar.*)
endif()

file(REMOVE_RECURSE ${DEST}/unpacked)
file(ARCHIVE_EXTRACT INPUT ${tarball} DESTINATION ${DEST}/unpacked)
file(GLOB tree LIST_DIRECTORIES true ${DEST}/unpacked/*)
if(NOT EXISTS ${tree}/CUnit/Headers/CUnit.h.in)
    message(FATAL_ERROR "${tarball} holds no CUnit/Headers/CUnit.h.in")
endif()

# configure.in gives the version CUnit.h names (CU_VERSION "2.1-3").
file(STRINGS ${tree}/configure.in version_lines REGEX "^(VERSION_MAJOR|VERSION_MINOR|RELEASE)=")
foreach(line IN LISTS version_lines)
    string(REGEX MATCH "^([A-Z_]+)=(.*)$" pair "${line}")
    set(${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
endforeach()
file(READ ${tree}/CUnit/Headers/CUnit.h.in header)
string(REPLACE "@VERSION@" "${VERSION_MAJOR}.${VERSION_MINOR}" header "${header}")
string(REPLACE "@RELEASE@" "${RELEASE}" header "${header}")

file(REMOVE_RECURSE ${DEST}/include ${DEST}/src)
file(GLOB headers ${tree}/CUnit/Headers/*.h)
file(COPY ${headers} DESTINATION ${DEST}/include/CUnit)
file(WRITE ${DEST}/include/CUnit/CUnit.h "${header}")
file(GLOB sources ${tree}/CUnit/Sources/Framework/*.c ${tree}/CUnit/Sources/Basic/*.c)
file(COPY ${sources} DESTINATION ${DEST}/src)
