# SPDX-License-Identifier: MIT
#
# Builds the display example in place, as the firmware project it is, with its own C-only
# toolchain file and a run that ends after REVOLUTIONS revolutions, then runs it on QEMU's microbit
# machine with the example's run-on-qemu.sh, its GPIO and timer writes traced. The run must end
# with status 0 before its timeout.
#
#   cmake -DEXAMPLE=DIR -DBINARY=DIR -DREVOLUTIONS=N -DTRACE=FILE -P run_display.cmake
cmake_minimum_required(VERSION 3.21)
include(${CMAKE_CURRENT_LIST_DIR}/../support/run_command.cmake)

file(REMOVE_RECURSE ${BINARY})
run(${CMAKE_COMMAND} -S ${EXAMPLE} -B ${BINARY} -DCMAKE_TOOLCHAIN_FILE=${EXAMPLE}/cortex-m0.cmake
    -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
    -DDISPLAY_RUN_REVOLUTIONS=${REVOLUTIONS})
run(${CMAKE_COMMAND} --build ${BINARY})
message("${output}")

file(REMOVE ${TRACE})
execute_process(COMMAND ${EXAMPLE}/run-on-qemu.sh ${BINARY}/display.elf ${TRACE}
    TIMEOUT 120 RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result STREQUAL "0")
    message(FATAL_ERROR "the display example ended with ${result}, not 0:\n${out}${err}")
endif()
message("the display example ran ${REVOLUTIONS} revolutions; its trace is ${TRACE}")
