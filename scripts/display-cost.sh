#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Reports what the display example's column interrupt costs, and with --check fails when it is over
# its limits. The image runs under QEMU (examples/display/run-on-qemu.sh --exec) one instruction
# at a time; each instruction is counted once (QEMU logs a store to a peripheral again when it
# rewinds it, and an instruction again when its instruction budget ends before it) and priced at
# the Cortex-M0's cycles. The count is checked on every slot against a second one: the TIMER0 ticks
# the test build captures after each interrupt, exact under -icount. A report from the emulator's
# exact count, not a timed test; the image must be a test build (-DDISPLAY_RUN_REVOLUTIONS=N).
#
#   scripts/display-cost.sh [--check] path/to/display.elf
set -euo pipefail

check=0
if [[ ${1:-} == --check ]]; then
    check=1
    shift
fi
image=${1:?usage: scripts/display-cost.sh [--check] path/to/display.elf}
[[ -f $image ]] || { echo "display-cost: no image $image" >&2; exit 2; }
if ! arm-none-eabi-nm "$image" | grep -q ' test_hook_woken$'; then
    echo "display-cost: $image is not a test build (-DDISPLAY_RUN_REVOLUTIONS=N): its run would not end" >&2
    exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The limits the column interrupt must meet, in cycles without its entry and exit.
globe_limit=64
banner_limit=62
store_limit=50

# Each instruction of the image: its address, size, cycles (not taken, taken) and whether it is a
# wfi. Cortex-M0: loads and stores 2, LDM, STM and PUSH 1+N, POP 1+N or 4+N with PC, B 3, a
# conditional branch 1 or 3 when taken, BL 4, BX and BLX 3, the rest 1.
arm-none-eabi-objdump -d "$image" | awk -F'\t' '
    /^ +[0-9a-f]+:\t/ && NF >= 3 {
        address = $1; sub(/^ +/, "", address); sub(/:$/, "", address)
        raw = $2; sub(/ +$/, "", raw)
        size = raw ~ / / ? 4 : 2
        m = $3; sub(/ +$/, "", m); sub(/\.n$|\.w$/, "", m)
        operands = $4
        registers = gsub(/r[0-9]+|lr|pc/, "&", operands)
        cost = 1; taken = 1; wfi = 0
        if (m ~ /^(ldr|str)/) cost = 2
        else if (m ~ /^(ldm|stm)/ || m == "push") cost = 1 + registers
        else if (m == "pop") cost = operands ~ /pc/ ? 3 + registers : 1 + registers
        else if (m == "bl") cost = 4
        else if (m == "bx" || m == "blx") cost = 3
        else if (m == "b") cost = 3
        else if (m ~ /^b(eq|ne|cs|cc|hs|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le)$/) taken = 3
        else if (m == "wfi") wfi = 1
        if (m ~ /^\./) next # data in the code: .word and the like
        padded = sprintf("%8s", address); gsub(/ /, "0", padded)
        print padded, size, cost, (taken > cost ? taken : cost), wfi
    }' >"$work/map"

timeout 900 "$root/examples/display/run-on-qemu.sh" --exec "$image" "$work/exec.log"

awk -v check="$check" -v globe_limit="$globe_limit" -v banner_limit="$banner_limit" \
    -v store_limit="$store_limit" -v image="$image" '
    # Kept once worked out: the log holds a million addresses of a few hundred instructions.
    function hex(s,    i, v, t) {
        if (s in hexed) return hexed[s]
        v = 0; t = tolower(s); sub(/^0x/, "", t)
        for (i = 1; i <= length(t); i++) v = v * 16 + index("0123456789abcdef", substr(t, i, 1)) - 1
        hexed[s] = v
        return v
    }
    FILENAME != "-" && FNR == NR { size[$1] = $2; cost[$1] = $3; taken[$1] = $4; wfi[$1] = $5; next }
    # Prices the instruction before this one, now that where it went is known.
    function settle(next_pc) {
        if (pending == "") return
        c = (hex(next_pc) != hex(pending) + size[pending]) ? taken[pending] : cost[pending]
        if (pending_inside) cycles += c
        pending = ""
    }
    function end_interrupt() {
        inside = 0
        kind = picture == "" ? "other" : picture
        n[kind]++; sum[kind] += count; sum_cycles[kind] += cycles
        if (count > most[kind]) most[kind] = count
        if (least[kind] == "" || count < least[kind]) least[kind] = count
        if (cycles > most_cycles[kind]) most_cycles[kind] = cycles
        if (least_cycles[kind] == "" || cycles < least_cycles[kind]) least_cycles[kind] = cycles
        if (store > most_store) most_store = store
        if (store == "" || store == 0) unstored++
        gap = 0; slept = 0
    }
    /^cpu_io_recompile: rewound/ { rewound = 1; next }
    /^Trace / {
        split($4, fields, "/"); pc = fields[2]
        if (pc == last_pc) {
            if (!rewound) relogged++
            rewound = 0
            next
        }
        rewound = 0
        last_pc = pc
        name = $NF
        settle(pc)
        if (name == "TIMER0_IRQHandler" && !inside) {
            if (started && !slept) sleepless++
            inside = 1; started = 1; count = 0; cycles = 0; picture = ""; store = 0
            since_start = 0; relogged = 0; captured = 0
        } else if (inside && (name == "main" || name ~ /^test_hook_woken/)) {
            end_interrupt()
        }
        if (inside) {
            count++
            if (name == "led_globe") picture = "globe"
            if (name == "led_write") picture = "banner"
        } else if (started) {
            gap++
            if (wfi[pc]) slept = 1
            if (gap > most_gap) most_gap = gap
        }
        since_start++
        pending = pc; pending_inside = inside
        next
    }
    /nrf51_gpio_write offset 0x504 / && inside { store = cycles + cost[pending]; next }
    # The firmware'"'"'s prescaler: TIMER0 counts at 16 MHz / 2^prescaler.
    /nrf51_timer_write timer 0 write addr 0x510 / {
        for (i = 1; i <= NF; i++) if ($i == "data") prescaler = hex($(i + 1)) % 16
        next
    }
    /nrf51_timer_read timer 0 read addr 0x544 / && !captured {
        captured = 1
        # TIMER0 counts ticks of 16 MHz / 2^prescaler from the slot start; under -icount shift=6
        # an instruction takes 64 ns: ticks = (instructions to the capture) x 64 / 62.5 /
        # 2^prescaler, rounded down. The capture is 2 instructions before this read; QEMU may also
        # take time for instructions it logged twice.
        for (i = 1; i <= NF; i++) if ($i == "data") ticks = hex($(i + 1))
        per_instruction = 1.024 / 2 ^ prescaler
        lowest = int((since_start - 2) * per_instruction)
        highest = int((since_start - 2 + relogged) * per_instruction)
        captures++
        if (ticks >= lowest && ticks <= highest) agree++
        if (ticks == lowest) exactly++
        if (ticks < lowest && reported_disagreement++ < 3)
            printf "  slot %d: %d ticks, but %d instructions counted\n", captures, ticks, since_start
        next
    }
    END {
        printf "The column interrupt of %s, each instruction counted once under QEMU and priced at the Cortex-M0'"'"'s cycles (entry and exit, 16 each, apart):\n", image
        split("globe banner", kinds, " ")
        slot_cycles["globe"] = 3200; slot_cycles["banner"] = 6400
        limit["globe"] = globe_limit; limit["banner"] = banner_limit
        failed = 0
        for (k = 1; k <= 2; k++) {
            p = kinds[k]
            if (!n[p]) { printf "  no %s slot in the run\n", p; failed = 1; continue }
            mean = sum[p] / n[p]; mean_cycles = sum_cycles[p] / n[p]
            printf "  %s slots: %d, %.1f instructions on average (%d to %d), %.1f cycles (%d to %d)\n", p, n[p], mean, least[p], most[p], mean_cycles, least_cycles[p], most_cycles[p]
            printf "    core share with entry and exit: %.1f%% at 25 revolutions a second (%d cycles a slot)", 100 * (mean_cycles + 32) / slot_cycles[p], slot_cycles[p]
            if (p == "globe") printf ", %.1f%% at 30 with 200 slots (%.0f)", 100 * (mean_cycles + 32) / (16e6 / 6000), 16e6 / 6000
            printf "\n"
            if (mean_cycles > limit[p]) { printf "  OVER THE LIMIT: a %s slot takes %.1f cycles on average, more than %d\n", p, mean_cycles, limit[p]; failed = 1 }
        }
        printf "  OUT stored at most %d cycles after the handler'"'"'s first instruction\n", most_store
        if (most_store > store_limit || unstored) { printf "  OVER THE LIMIT: the OUT store comes %d cycles in (%d slots without one), more than %d\n", most_store, unstored, store_limit; failed = 1 }
        printf "  second count: %d of %d slots agree with the TIMER0 ticks captured after them (%d exactly)\n", agree, captures, exactly
        if (agree != captures || captures == 0) { print "  THE COUNTS DISAGREE"; failed = 1 }
        printf "  the core sleeps (wfi) between slots: %s (at most %d instructions awake between two)\n", sleepless ? sleepless " gaps without" : "every gap", most_gap
        if (sleepless) failed = 1
        if (check && failed) exit 1
    }' "$work/map" - <"$work/exec.log"

# The image's flash and RAM against display.ld's MEMORY, which the image carries as symbols.
symbols=$(arm-none-eabi-nm "$image")
symbol() {
    local value
    value=$(awk -v name="$1" '$3 == name { print $1 }' <<<"$symbols")
    [[ -n $value ]] || { echo "display-cost: $image has no symbol $1 (display.ld sets it)" >&2; exit 2; }
    echo "$value"
}
flash_origin=$((16#$(symbol __flash_origin)))
flash_length=$((16#$(symbol __flash_length)))
ram_origin=$((16#$(symbol __ram_origin)))
ram_length=$((16#$(symbol __ram_length)))
# Allocated sections: in flash by their load address, in RAM by their address (.data in both).
read -r flash ram < <(arm-none-eabi-objdump -h -w "$image" | awk \
    -v fo="$flash_origin" -v fl="$flash_length" -v ro="$ram_origin" -v rl="$ram_length" '
    function hex(s,    i, v) { v = 0; s = tolower(s)
        for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
        return v }
    $1 ~ /^[0-9]+$/ && $0 ~ /ALLOC/ {
        size = hex($3); vma = hex($4); lma = hex($5)
        if (lma >= fo && lma < fo + fl && $0 ~ /LOAD/) flash += size
        if (vma >= ro && vma < ro + rl) ram += size
    }
    END { print flash + 0, ram + 0 }')
echo "The image: flash $flash of $flash_length bytes, RAM $ram of $ram_length bytes (stack included)"
