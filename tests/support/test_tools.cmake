# SPDX-License-Identifier: MIT
#
# Fails, naming each one, when a tool that the tests need is missing: clang++ (the 16-bit int
# check), the Arm toolchain with newlib, and QEMU (the cross-built consumers).
#
#   cmake -DCLANGXX=path -DARM_GCC=path -DQEMU=path -P test_tools.cmake
cmake_minimum_required(VERSION 3.21)

set(missing "")
if(NOT CLANGXX)
    string(APPEND missing "\n  clang++ (Debian's clang)")
endif()
if(NOT ARM_GCC)
    string(APPEND missing "\n  arm-none-eabi-gcc (Debian's gcc-arm-none-eabi)")
else()
    execute_process(COMMAND ${ARM_GCC} -print-file-name=nano.specs OUTPUT_VARIABLE nano_file
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${nano_file}")
        string(APPEND missing "\n  newlib for arm-none-eabi (Debian's libnewlib-arm-none-eabi)")
    endif()
endif()
if(NOT QEMU)
    string(APPEND missing "\n  qemu-system-arm (Debian's qemu-system-arm)")
endif()
if(missing)
    message(FATAL_ERROR "The tests need tools that are not installed:${missing}\n"
        "Install them with scripts/install-build-deps.sh --tests, then configure again.")
endif()
message("clang++, the Arm toolchain with newlib, and QEMU are installed")
