# SPDX-License-Identifier: MIT
#
# A toolchain file that names the cross C compiler and no target options: the firmware project sets
# them itself, with add_compile_options.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
