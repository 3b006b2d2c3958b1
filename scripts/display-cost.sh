#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Reports what the display example costs: the instructions its column interrupt executes, counted
# under QEMU one instruction at a time, the share of the core they take at the example's rate, and
# the image's flash and RAM. A report, not a test: the counts are exact, the shares estimates.
#
#   scripts/display-cost.sh path/to/display.elf
set -euo pipefail

image=${1:?usage: scripts/display-cost.sh path/to/display.elf}
[[ -f $image ]] || { echo "display-cost: no image $image" >&2; exit 2; }

# The functions the interrupt runs: its handler and the module's lookups.
interrupt_code="TIMER0_IRQHandler|led_globe|led_write|motor"

# One line an executed instruction, ending in the function's name. The counts of each interrupt,
# globe or banner by the lookup it called.
counts=$(timeout 600 qemu-system-arm -machine microbit -display none -serial none -monitor none \
    -semihosting-config enable=on,target=native -icount shift=6,align=off,sleep=off \
    -singlestep -d exec,nochain -D /dev/stdout -kernel "$image" |
    awk -v code="^($interrupt_code)\$" '
        /^Trace / {
            name = $NF
            if (name ~ code) {
                if (!inside) { inside = 1; count = 0; picture = "" }
                count++
                if (name == "led_globe") picture = "globe"
                if (name == "led_write") picture = "banner"
            } else if (inside) {
                inside = 0
                n[picture]++; sum[picture] += count
                if (count > max[picture]) max[picture] = count
                if (min[picture] == "" || count < min[picture]) min[picture] = count
            }
        }
        END {
            for (p in n) printf "%s %d %d %d %d\n", p, n[p], sum[p], min[p], max[p]
        }')

echo "The column interrupt of $image, counted under QEMU:"
# Cycles of a column slot at 16 MHz: 16e6 / (25 revolutions a second x slots a revolution).
while read -r picture slots total least most; do
    case $picture in
    globe) slot_cycles=3200 ;;
    banner) slot_cycles=6400 ;;
    *) continue ;;
    esac
    # A Cortex-M0 instruction takes 1 cycle (most), 2 (loads and stores) or 3 (taken branches);
    # entering and leaving the interrupt take 16 cycles each.
    awk -v p="$picture" -v s="$slots" -v t="$total" -v lo="$least" -v hi="$most" -v c="$slot_cycles" \
        'BEGIN {
            mean = t / s
            printf "  %s slots: %d interrupts, %.1f instructions each (%d to %d),", p, s, mean, lo, hi
            printf " of %d cycles a slot:\n    %.1f%% to %.1f%% of the core (1 to 3 cycles an", c,
                100 * (mean + 32) / c, 100 * (3 * mean + 32) / c
            printf " instruction, plus 32 for entry and return)\n"
        }'
done <<<"$counts"

size=$(arm-none-eabi-size -A -d "$image")
flash=$(awk '$1 ~ /^\.(vectors|text|data)$/ { s += $2 } END { print s + 0 }' <<<"$size")
ram=$(awk '$1 ~ /^\.(data|bss|stack)$/ { s += $2 } END { print s + 0 }' <<<"$size")
echo "The image: flash $flash of 8192 bytes, RAM $ram of 1024 bytes (stack included)"
