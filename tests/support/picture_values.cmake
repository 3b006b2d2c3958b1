# SPDX-License-Identifier: MIT
#
# Column values read from the pictures the module's tables are generated from, for tests that
# check the module's answers without pinning today's data.
#
#   include(picture_values.cmake)
#   picture_column_value(globe/pictures/globe.txt 16 119 value)   rows 16 to 31 of column 119

# The value of COLUMN over the 16 rows of PICTURE from FIRST_ROW: bit b lit when row
# FIRST_ROW + b has '#' there. Line ends may be "\n" or "\r\n".
function(picture_column_value picture first_row column out)
    file(STRINGS ${picture} lines)
    list(LENGTH lines count)
    math(EXPR last_row "${first_row} + 15")
    if(count LESS_EQUAL last_row)
        message(FATAL_ERROR "${picture} has ${count} lines, fewer than ${last_row} + 1")
    endif()
    set(value 0)
    foreach(bit RANGE 15)
        math(EXPR row "${first_row} + ${bit}")
        list(GET lines ${row} line)
        string(SUBSTRING "${line}" ${column} 1 led)
        if(led STREQUAL "#")
            math(EXPR value "${value} | (1 << ${bit})")
        endif()
    endforeach()
    set(${out} ${value} PARENT_SCOPE)
endfunction()
