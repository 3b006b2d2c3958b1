// SPDX-License-Identifier: MIT

#include "gpio_trace.h"

#include "file_io.h" // shown_path: a trace line escaped as messages show names

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <string>

namespace {

// The nRF51's register offsets, from its peripherals' base addresses.
const std::uint64_t gpio_out = 0x504;
const std::uint64_t gpio_outset = 0x508;
const std::uint64_t gpio_outclr = 0x50c;
const std::uint64_t gpio_dir = 0x514;
const std::uint64_t gpio_dirset = 0x518;
const std::uint64_t gpio_dirclr = 0x51c;
const std::uint64_t gpio_pin_cnf = 0x700; // PIN_CNF[0]; bit 0 of each is the pin's direction
const std::uint64_t gpio_pins = 32;
const std::uint64_t timer_tasks_start = 0x000;
const std::uint64_t timer_tasks_stop = 0x004;
const std::uint64_t timer_events_compare0 = 0x140;
const std::uint64_t timer_shorts = 0x200;
const std::uint64_t timer_mode = 0x504;
const std::uint64_t timer_bitmode = 0x508;
const std::uint64_t timer_prescaler = 0x510;
const std::uint64_t timer_cc0 = 0x540;

// The trace as it is read: the registers' values so far, and the slot being filled.
class TraceReader {
  public:
    explicit TraceReader(const std::function<bool(const ColumnSlot&)>& slot_seen)
        : slot_seen_(slot_seen)
    {
    }

    // Brings the direction and port registers up to date from one write, whether or not a slot is
    // open. What the firmware sets up before its first slot therefore still counts when that slot
    // starts.
    void gpio_write(std::uint64_t offset, std::uint32_t value)
    {
        if (offset == gpio_dir) {
            set_direction(value);
        } else if (offset == gpio_dirset) {
            set_direction(direction_ | value);
        } else if (offset == gpio_dirclr) {
            set_direction(direction_ & ~value);
        } else if (offset >= gpio_pin_cnf && offset < gpio_pin_cnf + 4 * gpio_pins &&
                   offset % 4 == 0) {
            // The division binds tighter than the shift. Offset 0x70c is 12 bytes past PIN_CNF[0],
            // so it gives pin 3 and the mask 0x8.
            const std::uint32_t pin = 1U << (offset - gpio_pin_cnf) / 4;
            set_direction((value & 1) != 0 ? direction_ | pin : direction_ & ~pin);
        } else if (offset == gpio_out || offset == gpio_outset || offset == gpio_outclr) {
            // OUTSET and OUTCLR change only the bits written as 1. With the port at 0x0f, writing
            // 0x03 to OUTCLR leaves 0x0c.
            port_ = offset == gpio_out      ? value
                    : offset == gpio_outset ? port_ | value
                                            : port_ & ~value;
            if (in_slot_) {
                // Stores past values_kept are still counted but their values are dropped, so
                // writes can exceed the array's size. Code that reads port_values must stop at the
                // smaller of the two.
                if (slot_.writes < ColumnSlot::values_kept) {
                    slot_.port_values[slot_.writes] = port_;
                }
                ++slot_.writes;
            }
        }
    }

    // False once the reading is to stop.
    bool timer_write(unsigned timer, std::uint64_t offset, std::uint32_t value)
    {
        // Other timers' writes are passed over, as slots and their length hang on TIMER0 alone.
        if (timer != 0) {
            return true;
        }
        switch (offset) {
        case timer_tasks_start:
            // Writing 0 to a task register triggers nothing, so only a nonzero value starts the
            // timer, and likewise only a nonzero value stops it below.
            timer_.started = timer_.started || value != 0;
            break;
        case timer_tasks_stop:
            timer_.started = timer_.started && value == 0;
            break;
        case timer_shorts:
            timer_.shorts = value;
            break;
        case timer_mode:
            timer_.mode = value & 1;
            break;
        case timer_bitmode:
            timer_.bitmode = value & 3;
            break;
        case timer_prescaler:
            timer_.prescaler = value & 0xf;
            break;
        case timer_cc0:
            timer_.compare = value;
            break;
        case timer_events_compare0:
            // Only a write of 0 clears the event. It is the boundary between slots: the open slot
            // is handed out first, then a new one begins.
            if (value == 0) {
                if (!end_slot()) {
                    return false;
                }
                in_slot_ = true;
                // Starts from the pins that are outputs now. set_direction can only take pins away
                // from this set while the slot is open.
                slot_.outputs = direction_;
                ++slots_;
            }
            break;
        default:
            break; // other tasks, events and compare registers
        }
        return true;
    }

    // False once the reading is to stop.
    bool end_slot()
    {
        // Closes the open slot, if there is one, and hands it to the callback. Port and timer are
        // copied here, not at the start, so they show the state the slot ended in. Without an open
        // slot nothing is handed out and the answer is true.
        bool go_on = true;
        if (in_slot_) {
            slot_.port = port_;
            slot_.timer = timer_;
            go_on = slot_seen_(slot_);
        }
        // A fresh slot puts the write count back to 0; otherwise the next slot's stores would land
        // after this one's.
        slot_ = ColumnSlot{};
        in_slot_ = false;
        return go_on;
    }

    std::size_t slots() const
    {
        return slots_;
    }

  private:
    void set_direction(std::uint32_t direction)
    {
        direction_ = direction;
        // A pin switched to input in mid-slot leaves the set and does not return if it is made an
        // output again. With outputs at 0x7, a direction of 0x5 and then 0x7 leaves 0x5.
        slot_.outputs &= direction;
    }

    // A reference, not a copy: the callback must outlive the reader. It does in read_gpio_trace,
    // where the reader is a local.
    const std::function<bool(const ColumnSlot&)>& slot_seen_;
    std::uint32_t port_ = 0;
    std::uint32_t direction_ = 0;
    TimerSetup timer_;
    bool in_slot_ = false; // before the first slot, the firmware only sets its pins up
    ColumnSlot slot_;
    std::size_t slots_ = 0;
};

// A line that holds neither event counts as done. Stop ends the reading without a problem,
// malformed ends it with one.
enum class LineRead { done, stop, malformed };

// Reads one line into the reader. A line may carry QEMU's "PID@TIME:" before the event's name.
LineRead read_line(const char* line, TraceReader& reader, std::string& error)
{
    std::uint64_t offset = 0;
    std::uint64_t value = 0;
    // Searching for the event's name skips whatever precedes it, and the scan then starts at the
    // name itself.
    if (const char* gpio = std::strstr(line, "nrf51_gpio_write ")) {
        if (std::sscanf(gpio, "nrf51_gpio_write offset 0x%" SCNx64 " value 0x%" SCNx64, &offset,
                        &value) != 2) {
            error = "not a GPIO write: " + shown_path(line);
            return LineRead::malformed;
        }
        reader.gpio_write(offset, static_cast<std::uint32_t>(value));
    } else if (const char* timer = std::strstr(line, "nrf51_timer_write ")) {
        unsigned timer_id = 0;
        unsigned size = 0;
        if (std::sscanf(timer,
                        "nrf51_timer_write timer %u write addr 0x%" SCNx64 " data 0x%" SCNx64
                        " size %u",
                        &timer_id, &offset, &value, &size) != 4) {
            error = "not a timer write: " + shown_path(line);
            return LineRead::malformed;
        }
        if (!reader.timer_write(timer_id, offset, static_cast<std::uint32_t>(value))) {
            return LineRead::stop;
        }
    }
    return LineRead::done;
}

} // namespace

std::optional<Problem> read_gpio_trace(std::FILE* in,
                                       const std::function<bool(const ColumnSlot&)>& slot_seen)
{
    TraceReader reader(slot_seen);
    // One character more than the limit, for the terminating zero.
    char line[trace_line_limit + 1];
    std::size_t length = 0;
    long line_number = 1;
    const auto at_line = [&](std::string text) {
        return Problem{{}, line_number, 0, std::move(text)};
    };
    // The test on length lets a last line without a newline through: at EOF with characters
    // pending, the body runs once more and then breaks out.
    for (int c = std::getc(in); c != EOF || length > 0; c = std::getc(in)) {
        if (c != '\n' && c != EOF) {
            if (length == trace_line_limit) {
                return at_line("the line is longer than " + std::to_string(trace_line_limit) +
                               " characters");
            }
            line[length++] = static_cast<char>(c);
            continue;
        }
        line[length] = '\0';
        length = 0;
        std::string error;
        const LineRead read = read_line(line, reader, error);
        if (read == LineRead::malformed) {
            return at_line(error);
        }
        if (read == LineRead::stop) {
            return std::nullopt;
        }
        ++line_number;
        if (c == EOF) {
            break;
        }
    }
    // getc gives EOF for a read error too. This is checked before the last slot is closed, so a
    // slot cut short by an error is not handed out as whole.
    if (std::ferror(in) != 0) {
        return at_line(std::string("cannot read the line: ") + std::strerror(errno));
    }
    // No later clear of the compare event ends the last slot, so the end of the trace does.
    if (!reader.end_slot()) {
        return std::nullopt;
    }
    if (reader.slots() == 0) {
        return problem_of("no column slot in the trace: TIMER0's compare event is never cleared");
    }
    return std::nullopt;
}
