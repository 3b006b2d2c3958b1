# SPDX-License-Identifier: MIT
#
# Cross-compiles the display module for an Arm Cortex-M0+ with Debian's gcc-arm-none-eabi, bare
# metal and without a C++ library: the module needs only <stdint.h>, which the compiler brings.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_SIZE arm-none-eabi-size)

# Without the device's start-up code and linker script nothing links into a program, so CMake
# checks the compilers by building a library instead.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_C_FLAGS_INIT "-mcpu=cortex-m0plus -mthumb -Os -ffreestanding")
set(CMAKE_CXX_FLAGS_INIT "-mcpu=cortex-m0plus -mthumb -Os -ffreestanding -fno-exceptions -fno-rtti")
