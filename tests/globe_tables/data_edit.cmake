# SPDX-License-Identifier: MIT
#
# A data edit keeps the suite green: the tree's files (as git lists them, committed or not) are
# copied, a few LEDs of each picture are switched at random, globe_tables generates the tables
# from the edited pictures, and the copy is built and runs the tests that check the display's
# data. The seed is printed; GLOBE_EDIT_SEED=N in the environment repeats a run.
#
#   cmake -DSOURCE=DIR -DGLOBE_TABLES=PATH -DBINARY=DIR -DC_COMPILER=... -DCXX_COMPILER=...
#         -DC_FLAGS=... -DCXX_FLAGS=... -DLINKER_FLAGS=... -DBUILD_TYPE=... -P data_edit.cmake

cmake_minimum_required(VERSION 3.21)

include(${CMAKE_CURRENT_LIST_DIR}/../support/run_command.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../support/build_copy.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../support/picture_values.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../support/working_tree_commit.cmake)

# The tests of the copy that check the data, and the targets they run.
set(data_tests test_globe globe_lookups show_globe globe_tables globe_tables_check picture_file)
set(data_targets test_globe globe_lookups_test show_globe show_globe_test globe_tables
    globe_tables_test picture_file_test)
set(switched_leds 3)

set(tree ${BINARY}/tree)
file(REMOVE_RECURSE ${BINARY})
copy_working_tree(${SOURCE} ${tree} not_listed)
if(not_listed)
    message("SKIPPED: ${SOURCE} is no git checkout (or git is missing), so its files are unknown")
    return()
endif()

if(DEFINED ENV{GLOBE_EDIT_SEED})
    set(seed $ENV{GLOBE_EDIT_SEED})
else()
    string(TIMESTAMP seed "%s")
endif()
message("seed ${seed} (GLOBE_EDIT_SEED=${seed} repeats this edit)")

# A number from 0 to below `limit`, the `n`th of the seed's.
function(random_below limit n out)
    math(EXPR draw_seed "${seed} + ${n}")
    string(RANDOM LENGTH 6 ALPHABET 0123456789 RANDOM_SEED ${draw_seed} digits)
    math(EXPR value "1${digits} % ${limit}")
    set(${out} ${value} PARENT_SCOPE)
endfunction()

set(draw 0)
foreach(picture banner:16:100 globe:32:200)
    string(REPLACE ":" ";" picture "${picture}")
    list(GET picture 0 name)
    list(GET picture 1 rows)
    list(GET picture 2 columns)
    set(path ${tree}/globe/pictures/${name}.txt)
    file(READ ${path} text)
    foreach(led RANGE 1 ${switched_leds})
        random_below(${rows} ${draw} row)
        math(EXPR draw "${draw} + 1")
        random_below(${columns} ${draw} column)
        math(EXPR draw "${draw} + 1")
        # Each line is its LEDs and "\n", as the pictures are kept.
        math(EXPR at "${row} * (${columns} + 1) + ${column}")
        switch_led(text ${at} old)
        string(SUBSTRING "${text}" ${at} 1 new)
        message("${name}.txt: row ${row}, column ${column}: ${old} -> ${new}")
    endforeach()
    file(WRITE ${path} "${text}")
endforeach()

run(${GLOBE_TABLES} --root ${tree})
message("${output}")
run(${GLOBE_TABLES} --root ${tree} --check)

build_copy(${tree} ${BINARY}/build ${data_targets})
list(JOIN data_tests "|" names)
run(${CMAKE_CTEST_COMMAND} --test-dir ${BINARY}/build --output-on-failure -R "^(${names})$")
message("${output}")
string(REGEX MATCH "([0-9]+) tests failed out of ([0-9]+)" summary "${output}")
list(LENGTH data_tests expected)
if(NOT CMAKE_MATCH_1 STREQUAL "0" OR NOT CMAKE_MATCH_2 STREQUAL "${expected}")
    message(FATAL_ERROR "the edited copy ran other tests than ${data_tests}: ${summary}")
endif()
message("the edited copy passes ${data_tests}")
