# SPDX-License-Identifier: MIT
#
# Runs a device image under the emulator and checks how the run ended.
#
#   cmake -DEXPECT=STATUS -DEMULATOR=cmd;args -DIMAGE=file -P expect_run.cmake
#       the image exits with that status
#   cmake -DEXPECT=timeout -DTIMEOUT=SECONDS -DEMULATOR=... -DIMAGE=file -P expect_run.cmake
#       the image is still running after that time, and ending it leaves no emulator behind
#   cmake -DEXPECT=host-report -DHOST_PROGRAM=file -DEMULATOR=... -DIMAGE=file -P expect_run.cmake
#       the image exits 0 with the host program's report, byte for byte but for the elapsed time
cmake_minimum_required(VERSION 3.21)

if(EXPECT STREQUAL "timeout")
    execute_process(COMMAND ${EMULATOR} ${IMAGE} TIMEOUT ${TIMEOUT}
        RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT result MATCHES "timeout")
        message(FATAL_ERROR "the image ended (${result}) instead of running on:\n${out}${err}")
    endif()
    execute_process(COMMAND pgrep -f -- "-kernel ${IMAGE}" OUTPUT_VARIABLE left)
    if(left)
        message(FATAL_ERROR "an emulator of ${IMAGE} is still running: ${left}")
    endif()
    message("the image ran on until its timeout and its emulator was ended")
    return()
endif()

execute_process(COMMAND ${EMULATOR} ${IMAGE} TIMEOUT 120
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(EXPECT STREQUAL "host-report")
    execute_process(COMMAND ${HOST_PROGRAM} RESULT_VARIABLE host_result OUTPUT_VARIABLE host_out)
    # CUnit's elapsed-time line differs from run to run.
    string(REGEX REPLACE "Elapsed time = +[0-9]+\\.[0-9]+ seconds\n" "" report "${out}")
    string(REGEX REPLACE "Elapsed time = +[0-9]+\\.[0-9]+ seconds\n" "" host_report "${host_out}")
    if(NOT result EQUAL 0 OR NOT host_result EQUAL 0 OR NOT report STREQUAL host_report)
        message(FATAL_ERROR "the device exited ${result} and reported\n${out}${err}\n"
                            "the host exited ${host_result} and reported\n${host_out}")
    endif()
    message("the device's report is the host's:\n${out}")
elseif(NOT result STREQUAL EXPECT)
    message(FATAL_ERROR "the image exited ${result} instead of ${EXPECT}:\n${out}${err}")
endif()
