# SPDX-License-Identifier: MIT
#
# A data edit keeps the suite green, made as the display's users make one, in a copy of the tree's
# files (as git lists them, committed or not; its project folders where it is no git checkout).
# First the banner is drawn with show_globe, one LED of the drawing switched and the drawing given
# to globe_tables, which must list exactly that change; then a few LEDs of each picture are
# switched at random in the files, and globe_tables generates the tables from them. The copy is
# built, the tests that check the display's data pass there, and its show_globe draws the edited
# banner. The seed is printed; GLOBE_EDIT_SEED=N in the environment repeats a run.
#
#   cmake -DSOURCE=DIR -DSHOW_GLOBE=PATH -DGLOBE_TABLES=PATH -DBINARY=DIR -DC_COMPILER=...
#         -DCXX_COMPILER=... -DC_FLAGS=... -DCXX_FLAGS=... -DLINKER_FLAGS=... -DBUILD_TYPE=...
#         -P data_edit.cmake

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
    message("the tree's files are not listed (${not_listed}): its project folders are copied")
    file(MAKE_DIRECTORY ${tree})
    file(COPY ${SOURCE}/CMakeLists.txt ${SOURCE}/cmake ${SOURCE}/device ${SOURCE}/globe
         ${SOURCE}/progs ${SOURCE}/tools ${SOURCE}/preview ${SOURCE}/tests DESTINATION ${tree})
endif()

# The banner as show_globe draws it, with the LED of row 6, column 88 switched (today a full stop
# after LED GLOBE; switched whatever it is), given to globe_tables: the module's entry, its
# reference copy and the picture change, and nothing else. Each line of the drawing is 100 LEDs
# and its line end.
set(drawn_row 6)
set(drawn_column 88)
run(${SHOW_GLOBE} --ascii --view banner)
set(drawn "${output}")
math(EXPR drawn_at "${drawn_row} * 101 + ${drawn_column}")
switch_led(drawn ${drawn_at} drawn_old)
string(SUBSTRING "${drawn}" ${drawn_at} 1 drawn_new)
file(WRITE ${BINARY}/banner.txt "${drawn}")
picture_column_value(${tree}/globe/pictures/banner.txt 0 ${drawn_column} old_value)
math(EXPR new_value "${old_value} ^ (1 << ${drawn_row})")
run(${GLOBE_TABLES} --root ${tree} --banner ${BINARY}/banner.txt)
message("${output}")
string(CONCAT expected_changes
    "${tree}/globe/globe_data.inc: w[${drawn_column}] ${old_value} -> ${new_value}\n"
    "${tree}/progs/reference_data.inc: wt[${drawn_column}] ${old_value} -> ${new_value}\n"
    "${tree}/globe/pictures/banner.txt: row ${drawn_row}, column ${drawn_column}: "
    "${drawn_old} -> ${drawn_new}\n"
    "globe_tables: changed 3 entries\n")
if(NOT output STREQUAL expected_changes)
    message(FATAL_ERROR "globe_tables listed other changes than\n${expected_changes}")
endif()
file(READ ${tree}/globe/pictures/banner.txt tree_banner)
if(NOT tree_banner STREQUAL drawn)
    message(FATAL_ERROR "the tree's banner is not the edited drawing:\n${tree_banner}")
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
        # The drawn LED keeps its switch, for the built show_globe to draw.
        if(name STREQUAL "banner" AND row EQUAL drawn_row AND column EQUAL drawn_column)
            math(EXPR column "${column} + 1")
        endif()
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
# The copy's show_globe draws its banner as the picture now is, with the drawn LED switched.
run(${BINARY}/build/tools/show_globe --ascii --view banner)
file(READ ${tree}/globe/pictures/banner.txt tree_banner)
string(SUBSTRING "${output}" ${drawn_at} 1 drawn_shown)
if(NOT output STREQUAL tree_banner OR NOT drawn_shown STREQUAL drawn_new)
    message(FATAL_ERROR "the edited copy's show_globe draws\n${output}instead of\n${tree_banner}")
endif()
message("the edited copy passes ${data_tests}, and its show_globe draws the edited banner")
