# SPDX-License-Identifier: MIT
#
# Changing the display as its users do: draw the banner with show_globe, switch one LED in the
# drawing, give it to globe_tables, and build the changed tree. Its test_globe must pass and its
# show_globe must draw the changed banner.
#
#   cmake -DSOURCE=DIR -DSHOW_GLOBE=PATH -DGLOBE_TABLES=PATH -DBINARY=DIR
#         -DC_COMPILER=... -DCXX_COMPILER=... -DC_FLAGS=... -DCXX_FLAGS=... -DLINKER_FLAGS=...
#         -DBUILD_TYPE=... -P globe_tables_end_to_end.cmake

cmake_minimum_required(VERSION 3.21)

include(${CMAKE_CURRENT_LIST_DIR}/../support/run_command.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../support/build_copy.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../support/picture_values.cmake)

set(tree ${BINARY}/tree)
file(REMOVE_RECURSE ${BINARY})
file(MAKE_DIRECTORY ${tree})
file(COPY ${SOURCE}/CMakeLists.txt ${SOURCE}/cmake ${SOURCE}/device ${SOURCE}/globe ${SOURCE}/progs ${SOURCE}/tools
     ${SOURCE}/preview
     ${SOURCE}/tests DESTINATION ${tree})

# Row 6, column 88: today a full stop after LED GLOBE. The LED is switched, whatever it is. Each
# line of the drawing is 100 LEDs and its line end.
run(${SHOW_GLOBE} --ascii --view banner)
set(banner "${output}")
math(EXPR at "6 * 101 + 88")
set(edited "${banner}")
switch_led(edited ${at} led)
string(SUBSTRING "${edited}" ${at} 1 switched)
file(WRITE ${BINARY}/banner.txt "${edited}")
picture_column_value(${tree}/globe/pictures/banner.txt 0 88 old_value)
math(EXPR new_value "${old_value} ^ (1 << 6)")

run(${GLOBE_TABLES} --root ${tree} --banner ${BINARY}/banner.txt)
message("${output}")
set(expected_changes
    "${tree}/globe/globe_data.inc: w[88] ${old_value} -> ${new_value}\n"
    "${tree}/progs/reference_data.inc: wt[88] ${old_value} -> ${new_value}\n"
    "${tree}/globe/pictures/banner.txt: row 6, column 88: ${led} -> ${switched}\n"
    "globe_tables: changed 3 entries\n")
string(CONCAT expected_changes ${expected_changes})
if(NOT output STREQUAL expected_changes)
    message(FATAL_ERROR "globe_tables listed other changes than\n${expected_changes}")
endif()
file(READ ${tree}/globe/pictures/banner.txt tree_banner)
if(NOT tree_banner STREQUAL edited)
    message(FATAL_ERROR "the tree's banner is not the edited drawing:\n${tree_banner}")
endif()

build_copy(${tree} ${BINARY}/build test_globe show_globe)

# test_globe passes: the module's table and its reference copy changed together.
run(${BINARY}/build/progs/test_globe)
run(${BINARY}/build/tools/show_globe --ascii --view banner)
if(NOT output STREQUAL edited)
    message(FATAL_ERROR "the changed tree's show_globe draws\n${output}instead of\n${edited}")
endif()
message("the changed tree's test_globe passes, and its show_globe draws the changed LED")
