# Builds test programs for an Arm Cortex-M0 emulated by QEMU's microbit machine (an nRF51822: 256 KB
# of flash at 0x0, 16 KB of RAM at 0x20000000), with the module's Cortex-M0+ flags (ARMv6-M, the
# same instruction set), newlib-nano as the C library and semihosting for the standard streams and
# the exit status. ctest runs the programs through QEMU.
include(${CMAKE_CURRENT_LIST_DIR}/cortex-m0plus.cmake)

# The programs are hosted by newlib, so unlike the module alone they are not freestanding.
set(CMAKE_C_FLAGS_INIT "-mcpu=cortex-m0plus -mthumb -Os -ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "${CMAKE_C_FLAGS_INIT} -fno-exceptions -fno-rtti")

# No serial port, monitor or display: only semihosting, which carries the streams and the status.
set(CMAKE_CROSSCOMPILING_EMULATOR
    qemu-system-arm -machine microbit -display none -serial none -monitor none
    -semihosting-config enable=on,target=native -kernel)
