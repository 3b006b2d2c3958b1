# SPDX-License-Identifier: MIT
#
# Prints the display image's flash and RAM against its 8 KB and 1 KB.
#
#   cmake -DIMAGE=display.elf -DSIZE=arm-none-eabi-size -P image_size.cmake
execute_process(COMMAND ${SIZE} -A -d ${IMAGE} OUTPUT_VARIABLE sections RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${SIZE} could not read ${IMAGE}")
endif()
set(flash 0)
set(ram 0)
foreach(section vectors text data bss stack)
    if(sections MATCHES "\n\\.${section} +([0-9]+)")
        set(bytes ${CMAKE_MATCH_1})
    else()
        set(bytes 0)
    endif()
    if(section MATCHES "^(vectors|text|data)$")
        math(EXPR flash "${flash} + ${bytes}")
    endif()
    if(section MATCHES "^(data|bss|stack)$")
        math(EXPR ram "${ram} + ${bytes}")
    endif()
endforeach()
message("${IMAGE}: flash ${flash} of 8192 bytes, RAM ${ram} of 1024 bytes (stack included)")
