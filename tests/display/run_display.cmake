# SPDX-License-Identifier: MIT
#
# Builds the display example as the firmware project it is, with its own C-only toolchain file and
# a run that ends after REVOLUTIONS revolutions, then runs it on QEMU's microbit machine with the
# GPIO and timer writes traced. The run must end with status 0 before its timeout.
#
#   cmake -DEXAMPLE=DIR -DBINARY=DIR -DREVOLUTIONS=N -DEMULATOR="qemu-system-arm ..." -DTRACE=FILE
#         -P run_display.cmake
cmake_minimum_required(VERSION 3.21)
include(${CMAKE_CURRENT_LIST_DIR}/../support/run_command.cmake)

file(REMOVE_RECURSE ${BINARY})
run(${CMAKE_COMMAND} -S ${EXAMPLE} -B ${BINARY} -DCMAKE_TOOLCHAIN_FILE=${EXAMPLE}/cortex-m0.cmake
    -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
    -DDISPLAY_RUN_REVOLUTIONS=${REVOLUTIONS})
run(${CMAKE_COMMAND} --build ${BINARY})
message("${output}")

# Instruction counting makes the emulated time exact and lets QEMU skip the core's sleeps, so the
# trace is the same on every machine, however loaded.
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
# The emulator's command ends in -kernel, for the image; the trace options go before it.
list(REMOVE_ITEM emulator -kernel)
file(REMOVE ${TRACE})
execute_process(
    COMMAND ${emulator} -icount shift=6,align=off,sleep=off
            -d trace:nrf51_gpio_write,trace:nrf51_timer_write -D ${TRACE}
            -kernel ${BINARY}/display.elf
    TIMEOUT 120 RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result STREQUAL "0")
    message(FATAL_ERROR "the display example ended with ${result}, not 0:\n${out}${err}")
endif()
message("the display example ran ${REVOLUTIONS} revolutions; its trace is ${TRACE}")
