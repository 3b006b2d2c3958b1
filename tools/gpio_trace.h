// SPDX-License-Identifier: MIT
//
// Reads the trace QEMU's nRF51 machine writes with -d
// trace:nrf51_gpio_write,trace:nrf51_timer_write into the column slots a display firmware put out:
// a slot starts where the firmware clears TIMER0's compare event, and holds every store to the GPIO
// port until the next one.
#ifndef GPIO_TRACE_H
#define GPIO_TRACE_H

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

struct ColumnSlot {
    std::vector<std::uint32_t> port_values; // the port's output after each store in the slot
    std::uint32_t port = 0;                 // the port's output at the end of the slot
    std::uint32_t compare = 0;              // TIMER0's CC[0] at the end of the slot: its period
};

struct GpioTrace {
    std::vector<ColumnSlot> slots;
    std::string error; // why the trace cannot be read; empty when it could
};

// Lines that are not GPIO or timer writes are skipped; a GPIO or timer write that cannot be read,
// or a trace without any slot, is an error.
GpioTrace read_gpio_trace(std::istream& in);

#endif
