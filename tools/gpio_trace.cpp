// SPDX-License-Identifier: MIT

#include "gpio_trace.h"

#include <cinttypes>
#include <cstdio>

namespace {

// The nRF51's register offsets, from its peripherals' base addresses.
const std::uint64_t gpio_out = 0x504;
const std::uint64_t gpio_outset = 0x508;
const std::uint64_t gpio_outclr = 0x50c;
const std::uint64_t timer_events_compare0 = 0x140;
const std::uint64_t timer_cc0 = 0x540;

} // namespace

GpioTrace read_gpio_trace(std::istream& in)
{
    GpioTrace trace;
    std::uint32_t port = 0;
    std::uint32_t compare = 0;
    bool in_slot = false;
    ColumnSlot slot;
    int line_number = 0;
    for (std::string line; std::getline(in, line);) {
        ++line_number;
        // A line may carry QEMU's "PID@TIME:" before the event's name.
        const std::string::size_type gpio = line.find("nrf51_gpio_write ");
        const std::string::size_type timer = line.find("nrf51_timer_write ");
        std::uint64_t offset = 0;
        std::uint64_t value = 0;
        unsigned timer_id = 0;
        unsigned size = 0;
        if (gpio != std::string::npos) {
            if (std::sscanf(line.c_str() + gpio,
                            "nrf51_gpio_write offset 0x%" SCNx64 " value 0x%" SCNx64, &offset,
                            &value) != 2) {
                trace.error = "line " + std::to_string(line_number) + ": not a GPIO write: " + line;
                return trace;
            }
            const auto bits = static_cast<std::uint32_t>(value);
            if (offset == gpio_out) {
                port = bits;
            } else if (offset == gpio_outset) {
                port |= bits;
            } else if (offset == gpio_outclr) {
                port &= ~bits;
            } else {
                continue; // direction and pin set-up
            }
            if (in_slot) {
                slot.port_values.push_back(port);
            }
        } else if (timer != std::string::npos) {
            if (std::sscanf(line.c_str() + timer,
                            "nrf51_timer_write timer %u write addr 0x%" SCNx64 " data 0x%" SCNx64
                            " size %u",
                            &timer_id, &offset, &value, &size) != 4) {
                trace.error =
                    "line " + std::to_string(line_number) + ": not a timer write: " + line;
                return trace;
            }
            if (timer_id != 0) {
                continue;
            }
            if (offset == timer_cc0) {
                compare = static_cast<std::uint32_t>(value);
            } else if (offset == timer_events_compare0 && value == 0) {
                if (in_slot) {
                    slot.port = port;
                    slot.compare = compare;
                    trace.slots.push_back(slot);
                }
                slot = ColumnSlot{};
                in_slot = true;
            }
        }
    }
    if (in_slot) {
        slot.port = port;
        slot.compare = compare;
        trace.slots.push_back(slot);
    }
    if (trace.slots.empty()) {
        trace.error = "no column slot in the trace: TIMER0's compare event is never cleared";
    }
    return trace;
}
