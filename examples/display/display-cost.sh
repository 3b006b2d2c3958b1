#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Reports what the display firmware's column interrupt costs against the slots of the image it is
# given, and with --check fails when that firmware would drop or smear columns. The image's own
# display record (its rate and TIMER0 prescaler) gives its slots: a globe slot lasts 16 MHz /
# (rate x 200) core cycles, a banner slot 16 MHz / (rate x 100), and TIMER0 counts them at 16 MHz /
# 2^prescaler. The image runs under QEMU (run-on-qemu.sh --exec, beside this script) one
# instruction at a time; each instruction is counted once (QEMU logs a store to a peripheral again
# when it rewinds it, and an instruction again when its instruction budget ends before it) and
# priced at the Cortex-M0's cycles. The count is checked on every slot against a second one: the
# TIMER0 ticks the test build captures after each interrupt, exact under -icount. A report from
# the emulator's exact count, not a timed test; the image must be a test build
# (-DDISPLAY_RUN_REVOLUTIONS=N).
#
# The limits follow from the slot, not from one firmware's figures:
# - a column is dropped when a slot's interrupt, its entry and exit included, is not over before
#   the next slot starts (the next compare would find it still running);
# - a column is smeared when its LEDs are stored later than a tenth of its slot in: a tenth of the
#   column's light then falls in the next column's place.
#
#   display-cost.sh [--check] path/to/display.elf
set -euo pipefail

usage="usage: display-cost.sh [--check] path/to/display.elf"
check=0
if [[ ${1:-} == --check ]]; then
    check=1
    shift
fi
if [[ $# -ne 1 ]]; then
    echo "$usage" >&2
    exit 2
fi
image=$1
[[ -f $image ]] || { echo "display-cost: no image $image" >&2; exit 2; }
if ! arm-none-eabi-nm "$image" | grep -q ' test_hook_woken$'; then
    echo "display-cost: $image is not a test build (-DDISPLAY_RUN_REVOLUTIONS=N): its run would not end" >&2
    exit 2
fi
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The display record (display_record.h): 32-bit little-endian words, the rate the 8th and the
# prescaler the 12th.
if ! arm-none-eabi-objcopy --dump-section ".display_config=$work/record" "$image" "$work/copy" \
    2>/dev/null; then
    echo "display-cost: $image has no display record (no section .display_config)" >&2
    exit 2
fi
read -r magic rate prescaler < <(od -An -v -tu1 "$work/record" | awk '
    { for (i = 1; i <= NF; i++) byte[n++] = $i }
    function word(k) { return byte[4*k] + 256 * (byte[4*k+1] + 256 * (byte[4*k+2] + 256 * byte[4*k+3])) }
    END { if (n < 48) print 0, 0, 0; else print word(0), word(7), word(11) }')
if [[ $magic != 1145195591 ]]; then # 0x44424c47, "GLBD"
    echo "display-cost: $image has no display record that this report reads (no magic, or cut short)" >&2
    exit 2
fi
# The nRF51822's core and TIMER0 run from the same 16 MHz clock; the module's pictures have 200
# (globe) and 100 (banner) columns, a slot each.
clock=16000000
if ((rate < 1 || prescaler > 9 || clock % (rate * 200) != 0)); then
    echo "display-cost: $image's record says $rate revolutions a second at prescaler $prescaler," \
        "which no firmware of this example builds" >&2
    exit 2
fi
globe_cycles=$((clock / (rate * 200)))
banner_cycles=$((clock / (rate * 100)))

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

timeout 900 "$here/run-on-qemu.sh" --exec "$image" "$work/exec.log"
# QEMU goes on when a write of its log fails: under a file-size limit (ulimit -f, in KB) the log
# ends at the limit, and a count of it would be a count of part of the run.
limit=$(ulimit -f)
if [[ $limit != unlimited ]] && (($(stat -c %s "$work/exec.log") + 4096 > limit * 1024)); then
    echo "display-cost: the log of the run's instructions reached the file-size limit" \
        "(ulimit -f: $limit KB) and was cut short: raise the limit (ulimit -f unlimited)" >&2
    exit 2
fi

awk -v check="$check" -v image="$image" -v rate="$rate" -v prescaler_of_record="$prescaler" \
    -v globe_cycles="$globe_cycles" -v banner_cycles="$banner_cycles" -v clock="$clock" '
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
        if (store > most_store[kind]) most_store[kind] = store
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
    # The slot lengths the firmware sets, to check against its record.
    /nrf51_timer_write timer 0 write addr 0x540 / {
        for (i = 1; i <= NF; i++) if ($i == "data") compares[hex($(i + 1))] = 1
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
        printf "  its record: %d revolutions a second, TIMER0 at %d Hz / 2^%d: globe slots of %d cycles (%d ticks), banner slots of %d cycles (%d ticks)\n", rate, clock, prescaler_of_record, globe_cycles, globe_cycles / 2 ^ prescaler_of_record, banner_cycles, banner_cycles / 2 ^ prescaler_of_record
        split("globe banner", kinds, " ")
        slot_cycles["globe"] = globe_cycles; slot_cycles["banner"] = banner_cycles
        failed = 0
        # The run must time the slots its record says: else the figures below are of other slots.
        if (prescaler != prescaler_of_record) { printf "  THE RUN DISAGREES WITH THE RECORD: TIMER0 prescaler %d, not %d\n", prescaler, prescaler_of_record; failed = 1 }
        for (value in compares)
            if (value * 2 ^ prescaler_of_record != globe_cycles && value * 2 ^ prescaler_of_record != banner_cycles) {
                printf "  THE RUN DISAGREES WITH THE RECORD: a slot of %d ticks\n", value; failed = 1
            }
        for (k = 1; k <= 2; k++) {
            p = kinds[k]
            if (!n[p]) { printf "  no %s slot in the run\n", p; failed = 1; continue }
            mean = sum[p] / n[p]; mean_cycles = sum_cycles[p] / n[p]
            printf "  %s slots: %d, %.1f instructions on average (%d to %d), %.1f cycles (%d to %d)\n", p, n[p], mean, least[p], most[p], mean_cycles, least_cycles[p], most_cycles[p]
            printf "    core share with entry and exit: %.1f%% of its %d-cycle slots, %.1f%% in the longest\n", 100 * (mean_cycles + 32) / slot_cycles[p], slot_cycles[p], 100 * (most_cycles[p] + 32) / slot_cycles[p]
            printf "    LEDs stored at most %d cycles after the handler'"'"'s first instruction, %d after the slot'"'"'s start (a tenth of the slot is %d)\n", most_store[p], most_store[p] + 16, slot_cycles[p] / 10
            if (most_cycles[p] + 32 > slot_cycles[p]) { printf "  DROPS COLUMNS: a %s slot'"'"'s interrupt takes %d cycles with entry and exit, more than its %d-cycle slot\n", p, most_cycles[p] + 32, slot_cycles[p]; failed = 1 }
            if (most_store[p] + 16 > slot_cycles[p] / 10) { printf "  SMEARS COLUMNS: a %s slot stores its LEDs %d cycles into its slot, later than a tenth of its %d cycles\n", p, most_store[p] + 16, slot_cycles[p]; failed = 1 }
        }
        if (unstored) { printf "  DROPS COLUMNS: %d slots store no LEDs\n", unstored; failed = 1 }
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
