# SPDX-License-Identifier: MIT
#
# Builds test programs for an Arm Cortex-M0 emulated by QEMU's microbit machine, with the module's
# Cortex-M0+ flags (ARMv6-M, the same instruction set) and newlib-nano as the C library. ctest runs
# the programs through QEMU.
include(${CMAKE_CURRENT_LIST_DIR}/cortex-m0plus.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/qemu-microbit.cmake)

# The programs are hosted by newlib, so unlike the module alone they are not freestanding.
set(CMAKE_C_FLAGS_INIT "-mcpu=cortex-m0plus -mthumb -Os -ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "${CMAKE_C_FLAGS_INIT} -fno-exceptions -fno-rtti")

set(CMAKE_CROSSCOMPILING_EMULATOR ${GLOBE_DEVICE_EMULATOR})
