# SPDX-License-Identifier: MIT
#
# Column values read from the pictures the module's tables are generated from, for tests that
# check the module's answers without pinning today's data.
#
#   include(picture_values.cmake)
#   picture_column_value(globe/pictures/globe.txt 16 119 value)   rows 16 to 31 of column 119
#   switch_led(text 694 text old)                                 the LED at index 694 switched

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

# TEXT, a picture's text, with the LED at character index AT switched ('#' to '.' and back); OLD
# gets what was there, and anything but an LED stops the test.
function(switch_led text_variable at old_out)
    set(text "${${text_variable}}")
    string(SUBSTRING "${text}" ${at} 1 old)
    if(old STREQUAL "#")
        set(new ".")
    elseif(old STREQUAL ".")
        set(new "#")
    else()
        message(FATAL_ERROR "the picture has '${old}' at index ${at}, no LED:\n${text}")
    endif()
    string(SUBSTRING "${text}" 0 ${at} before)
    math(EXPR after "${at} + 1")
    string(SUBSTRING "${text}" ${after} -1 rest)
    set(${text_variable} "${before}${new}${rest}" PARENT_SCOPE)
    set(${old_out} "${old}" PARENT_SCOPE)
endfunction()
