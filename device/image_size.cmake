# SPDX-License-Identifier: MIT
#
# Prints a device image's flash and RAM use against the budget of memory.ld.
#
#   cmake -DIMAGE=file.elf -DSIZE=arm-none-eabi-size -P image_size.cmake
cmake_minimum_required(VERSION 3.21)

execute_process(COMMAND ${SIZE} -A -d ${IMAGE} OUTPUT_VARIABLE sections RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${SIZE} could not read ${IMAGE}")
endif()

set(flash 0)
set(ram 0)
string(REGEX MATCHALL "\n\\.[A-Za-z0-9_.]+ +[0-9]+ +[0-9]+" rows "${sections}")
foreach(row IN LISTS rows)
    string(REGEX REPLACE "^\n(\\.[A-Za-z0-9_.]+) +([0-9]+) +([0-9]+)$" "\\1;\\2;\\3" fields "${row}")
    list(GET fields 0 name)
    list(GET fields 1 bytes)
    list(GET fields 2 address)
    if(address EQUAL 0 AND NOT name STREQUAL ".vectors")
        continue() # not loaded: debugging information, attributes, comments
    endif()
    if(address LESS 536870912) # 0x20000000, where RAM starts
        math(EXPR flash "${flash} + ${bytes}")
    else()
        math(EXPR ram "${ram} + ${bytes}")
        if(name STREQUAL ".data")
            math(EXPR flash "${flash} + ${bytes}") # its first values are stored in flash
        endif()
    endif()
endforeach()
get_filename_component(name ${IMAGE} NAME)
message("${name}: flash ${flash} of 65536 bytes, RAM ${ram} of 8192 bytes for data "
        "(the rest is heap and the 2048-byte stack)")
