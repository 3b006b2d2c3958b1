# SPDX-License-Identifier: MIT
#
# The display example's two lists in display_layout.h, each against what it stands for: its list of
# refused settings against its refusals and against the list docs/firmware.md shows, and its table
# of the rates near a refused one against the rates TIMER0 can time, worked out here from the same
# rules (16 MHz / 2^prescaler, prescalers 0 to 9, 200 and 100 slots, a globe slot of a whole number
# of ticks, at least 100, a banner slot of at most 65535).
#
#   cmake -DLAYOUT=display_layout.h -DGUIDE=docs/firmware.md -P layout_lists.cmake
cmake_minimum_required(VERSION 3.21)

file(READ ${LAYOUT} layout)
file(READ ${GUIDE} guide)
set(faults "")

# Text between two marks, or a fault.
function(between text begin end name out)
    string(FIND "${text}" "${begin}" at)
    string(FIND "${text}" "${end}" to)
    if(at EQUAL -1 OR to EQUAL -1 OR to LESS at)
        message(FATAL_ERROR "${name} has no '${begin}' ... '${end}'")
    endif()
    string(LENGTH "${begin}" length)
    math(EXPR at "${at} + ${length}")
    math(EXPR length "${to} - ${at}")
    string(SUBSTRING "${text}" ${at} ${length} part)
    set(${out} "${part}" PARENT_SCOPE)
endfunction()

# The list of refusals: the header's comment lines without their " * ", word for word in the guide.
between("${layout}" " * refusals-begin\n" " * refusals-end" ${LAYOUT} listed)
string(REGEX REPLACE "(^|\n) \\* ?" "\\1" listed "${listed}")
between("${guide}" "<!-- refusals-begin -->\n" "<!-- refusals-end -->" ${GUIDE} shown)
if(NOT listed STREQUAL shown)
    string(APPEND faults "${GUIDE}'s list of refusals is not display_layout.h's, which is:\n"
        "${listed}\nand not:\n${shown}\n")
endif()

# Every setting the list names is refused, and every refused setting is listed.
string(REGEX MATCHALL "`DISPLAY_[A-Z_]+`" names "${listed}")
string(REPLACE "`" "" names "${names}")
list(REMOVE_DUPLICATES names)
string(REGEX MATCHALL "DISPLAY_REFUSE\\(DISPLAY_[A-Z_]+," refused "${layout}")
string(REGEX REPLACE "DISPLAY_REFUSE\\(|," "" refused "${refused}")
list(REMOVE_DUPLICATES refused)
list(SORT names)
list(SORT refused)
if(NOT names STREQUAL refused)
    string(APPEND faults "the list names ${names}, but display_layout.h refuses ${refused}\n")
endif()

# The table of rates near a refused one, from the rates TIMER0 can time and their prescalers.
set(rates "")
foreach(rate RANGE 1 1000)
    set(first "")
    set(last "")
    foreach(prescaler RANGE 0 9)
        math(EXPR hz "16000000 >> ${prescaler}")
        math(EXPR rest "${hz} % (${rate} * 200)")
        math(EXPR globe "${hz} / (${rate} * 200)")
        math(EXPR banner "${hz} / (${rate} * 100)")
        if(rest EQUAL 0 AND globe GREATER_EQUAL 100 AND banner LESS_EQUAL 65535)
            if(first STREQUAL "")
                set(first ${prescaler})
            endif()
            set(last ${prescaler})
        endif()
    endforeach()
    if(NOT first STREQUAL "")
        if(first EQUAL last)
            list(APPEND rates "${rate} (prescaler ${first})")
        else()
            list(APPEND rates "${rate} (prescaler ${first} to ${last})")
        endif()
    endif()
endforeach()
list(LENGTH rates count)
set(table "")
math(EXPR last_pair "${count} - 2")
foreach(i RANGE 0 ${last_pair})
    math(EXPR j "${i} + 1")
    list(GET rates ${i} below)
    list(GET rates ${j} above)
    string(REGEX MATCH "^[0-9]+" above_rate "${above}")
    if(i EQUAL 0)
        string(APPEND table "#if")
    else()
        string(APPEND table "#elif")
    endif()
    string(APPEND table " DISPLAY_REVOLUTIONS_PER_SECOND < ${above_rate}\n"
        "#define DISPLAY_RATES_NEAR \"${below} and ${above}\"\n")
endforeach()
list(GET rates -1 fastest)
string(APPEND table "#else\n#define DISPLAY_RATES_NEAR \"${fastest}, the fastest\"\n#endif\n")
between("${layout}" "/* rates-begin */\n" "/* rates-end */" ${LAYOUT} written)
if(NOT written STREQUAL table)
    string(APPEND faults "display_layout.h's table of rates is not TIMER0's, which is:\n${table}")
endif()

if(faults)
    message(FATAL_ERROR "${faults}")
endif()
list(LENGTH names settings)
message("the list of ${settings} refused settings is the guide's; the ${count} rates TIMER0 times are the table's")
