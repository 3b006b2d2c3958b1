#!/bin/sh
# SPDX-License-Identifier: MIT
#
# Runs the display firmware on QEMU's microbit machine (an nRF51822) with its GPIO and timer
# writes traced into TRACE, for display_watch. Instruction counting makes the emulated time exact
# and skips the core's sleeps, so a run takes seconds and its trace is the same on every machine.
# A test build ends with its status; a board's build runs until stopped. --exec also logs every
# instruction as it runs, one at a time (for scripts/display-cost.sh; a hundred times slower).
#
#   ./run-on-qemu.sh [--exec] IMAGE TRACE
set -eu
log=trace:nrf51_gpio_write,trace:nrf51_timer_write,trace:nrf51_timer_read
step=""
if [ "${1:-}" = "--exec" ]; then
    log="exec,nochain,$log"
    step=-singlestep
    shift
fi
if [ $# -ne 2 ]; then
    echo "usage: run-on-qemu.sh [--exec] IMAGE TRACE" >&2
    exit 2
fi
# shellcheck disable=SC2086 # $step is one option or none
exec qemu-system-arm -machine microbit -display none -serial none -monitor none \
    -semihosting-config enable=on,target=native -icount shift=6,align=off,sleep=off \
    $step -d "$log" -D "$2" -kernel "$1"
