# SPDX-License-Identifier: MIT
#
# The command that runs a device image on QEMU's microbit machine (an nRF51822 with a Cortex-M0,
# 256 KB of flash at 0x0 and 16 KB of RAM at 0x20000000), the image's path following it. No serial
# port, monitor or display: only semihosting, which carries the standard streams and exit status.
set(GLOBE_DEVICE_EMULATOR
    qemu-system-arm -machine microbit -display none -serial none -monitor none
    -semihosting-config enable=on,target=native -kernel)
