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

// The trace as it is read: the registers' values so far, and the slot being filled.
class TraceReader {
  public:
    void gpio_write(std::uint64_t offset, std::uint32_t value)
    {
        if (offset == gpio_out) {
            port_ = value;
        } else if (offset == gpio_outset) {
            port_ |= value;
        } else if (offset == gpio_outclr) {
            port_ &= ~value;
        } else {
            return; // direction and pin set-up
        }
        if (in_slot_) {
            slot_.port_values.push_back(port_);
        }
    }

    void timer_write(unsigned timer, std::uint64_t offset, std::uint32_t value)
    {
        if (timer != 0) {
            return;
        }
        if (offset == timer_cc0) {
            compare_ = value;
        } else if (offset == timer_events_compare0 && value == 0) {
            end_slot();
            in_slot_ = true;
        }
    }

    std::vector<ColumnSlot> slots()
    {
        end_slot();
        return slots_;
    }

  private:
    void end_slot()
    {
        if (in_slot_) {
            slot_.port = port_;
            slot_.compare = compare_;
            slots_.push_back(slot_);
        }
        slot_ = ColumnSlot{};
        in_slot_ = false;
    }

    std::uint32_t port_ = 0;
    std::uint32_t compare_ = 0;
    bool in_slot_ = false; // before the first slot, the firmware only sets its pins up
    ColumnSlot slot_;
    std::vector<ColumnSlot> slots_;
};

// Reads one line into the reader; false if it is a GPIO or timer write that cannot be read. A line
// may carry QEMU's "PID@TIME:" before the event's name.
bool read_line(const std::string& line, TraceReader& reader, std::string& error)
{
    std::uint64_t offset = 0;
    std::uint64_t value = 0;
    const std::string::size_type gpio = line.find("nrf51_gpio_write ");
    if (gpio != std::string::npos) {
        if (std::sscanf(line.c_str() + gpio,
                        "nrf51_gpio_write offset 0x%" SCNx64 " value 0x%" SCNx64, &offset,
                        &value) != 2) {
            error = "not a GPIO write: " + line;
            return false;
        }
        reader.gpio_write(offset, static_cast<std::uint32_t>(value));
        return true;
    }
    const std::string::size_type timer = line.find("nrf51_timer_write ");
    if (timer != std::string::npos) {
        unsigned timer_id = 0;
        unsigned size = 0;
        if (std::sscanf(line.c_str() + timer,
                        "nrf51_timer_write timer %u write addr 0x%" SCNx64 " data 0x%" SCNx64
                        " size %u",
                        &timer_id, &offset, &value, &size) != 4) {
            error = "not a timer write: " + line;
            return false;
        }
        reader.timer_write(timer_id, offset, static_cast<std::uint32_t>(value));
    }
    return true;
}

} // namespace

GpioTrace read_gpio_trace(std::istream& in)
{
    GpioTrace trace;
    TraceReader reader;
    int line_number = 0;
    for (std::string line; std::getline(in, line);) {
        ++line_number;
        std::string error;
        if (!read_line(line, reader, error)) {
            trace.error = "line " + std::to_string(line_number) + ": " + error;
            return trace;
        }
    }
    trace.slots = reader.slots();
    if (trace.slots.empty()) {
        trace.error = "no column slot in the trace: TIMER0's compare event is never cleared";
    }
    return trace;
}
