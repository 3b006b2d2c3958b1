// SPDX-License-Identifier: MIT
//
// Reads the trace QEMU's nRF51 machine writes with -d
// trace:nrf51_gpio_write,trace:nrf51_timer_write into the column slots a display firmware put out:
// a slot starts where the firmware clears TIMER0's compare event, and holds every store to the GPIO
// port until the next one. The trace is read as a stream, one line at a time, so a trace of any
// length takes the same memory.
#ifndef GPIO_TRACE_H
#define GPIO_TRACE_H

#include "problem.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>

// TIMER0 as the firmware set it up: what makes a slot's length in time.
struct TimerSetup {
    bool started = false;        // TASKS_START written, and no TASKS_STOP since
    std::uint32_t mode = 0;      // 0: timer, 1: counter
    std::uint32_t bitmode = 0;   // 0: 16 bits, 1: 8, 2: 24, 3: 32
    std::uint32_t prescaler = 0; // the timer counts at 16 MHz / 2^prescaler
    std::uint32_t shorts = 0;    // bit 0: a compare on CC[0] clears the timer
    std::uint32_t compare = 0;   // CC[0]
};

struct ColumnSlot {
    // The port's output after each store in the slot: the first few, and how many there were.
    static constexpr std::size_t values_kept = 8;
    std::uint32_t port_values[values_kept] = {};
    std::size_t writes = 0;
    std::uint32_t port = 0;    // the port's output at the end of the slot
    std::uint32_t outputs = 0; // the pins that were outputs all through the slot
    TimerSetup timer;          // at the end of the slot
};

// The longest line read; a longer one is refused.
const std::size_t trace_line_limit = 1024;

// Reads the trace and gives each slot to `slot_seen`, which returns false to stop the reading.
// Lines that are not GPIO or timer writes are skipped. Returns why the trace cannot be read, at
// its line (a GPIO or timer write that cannot be read, a line past trace_line_limit, a read
// error), or a trace without any slot; the problem's path is left empty for the caller to fill in.
std::optional<Problem> read_gpio_trace(std::FILE* in,
                                       const std::function<bool(const ColumnSlot&)>& slot_seen);

#endif
