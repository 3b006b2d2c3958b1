#!/bin/sh
# SPDX-License-Identifier: MIT
#
# Runs the display firmware on QEMU's microbit machine (an nRF51822) with its GPIO and timer
# writes traced into TRACE, for display_watch. Instruction counting makes the emulated time exact
# and skips the core's sleeps, so a run takes seconds and its trace is the same on every machine.
# A test build ends with its status; a board's build runs until stopped. --exec also logs every
# instruction as it runs, one at a time (for display-cost.sh; a hundred times slower). An image
# whose build folder was configured elsewhere (copied with the sources) is refused.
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
# The trace is this run's alone: a refused image leaves none, not an older run's (one copied with
# the folder, say) for display_watch to pass.
rm -f "$2"
# An image in a build folder that came with a copy of the sources (cp -r, an archive) is the other
# folder's firmware: its CMakeCache.txt names the folder it was configured in.
folder=$(cd "$(dirname "$1")" 2>/dev/null && pwd -P) || folder=""
if [ -n "$folder" ] && [ -f "$folder/CMakeCache.txt" ]; then
    built_in=$(sed -n 's/^CMAKE_CACHEFILE_DIR:INTERNAL=//p' "$folder/CMakeCache.txt")
    real_built_in=$(cd "$built_in" 2>/dev/null && pwd -P) || real_built_in=$built_in
    if [ -n "$built_in" ] && [ "$real_built_in" != "$folder" ]; then
        echo "run-on-qemu.sh: $1 is not this folder's firmware: its build folder was configured" \
            "in $built_in and came with a copy. Remove $(dirname "$1"), then configure and build" \
            "again (cmake --preset emulator, cmake --build --preset emulator)." >&2
        exit 2
    fi
fi
# shellcheck disable=SC2086 # $step is one option or none
exec qemu-system-arm -machine microbit -display none -serial none -monitor none \
    -semihosting-config enable=on,target=native -icount shift=6,align=off,sleep=off \
    $step -d "$log" -D "$2" -kernel "$1"
