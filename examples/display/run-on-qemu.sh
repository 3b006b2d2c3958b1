#!/bin/sh
# SPDX-License-Identifier: MIT
#
# Runs the display firmware on QEMU's microbit machine (an nRF51822) with its GPIO and timer
# writes traced into TRACE, for display_watch. Instruction counting makes the emulated time exact
# and skips the core's sleeps, so a run takes seconds and its trace is the same on every machine.
# A test build ends with its status; a board's build runs until stopped. QEMU options after TRACE
# are passed on.
#
#   ./run-on-qemu.sh IMAGE TRACE [QEMU OPTIONS...]
set -eu
if [ $# -lt 2 ]; then
    echo "usage: run-on-qemu.sh IMAGE TRACE [QEMU OPTIONS...]" >&2
    exit 2
fi
image=$1
trace=$2
shift 2
exec qemu-system-arm -machine microbit -display none -serial none -monitor none \
    -semihosting-config enable=on,target=native -icount shift=6,align=off,sleep=off \
    -d trace:nrf51_gpio_write,trace:nrf51_timer_write,trace:nrf51_timer_read -D "$trace" \
    "$@" -kernel "$image"
