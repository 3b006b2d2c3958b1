// SPDX-License-Identifier: MIT
//
// display_watch: reads QEMU's trace of a run of the display example and checks, revolution by
// revolution, every column slot's LEDs and every motor level against the globe module, and each
// slot's period against the example's rate. It can draw what the band showed in one revolution.

#include "bitmap_drawing.h"
#include "display_config.h"
#include "globe.h"
#include "gpio_trace.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::uint32_t led_mask = (1U << display_led_pins) - 1;
const std::uint32_t motor_levels = (1U << display_motor_pins) - 1;
// Faults printed one by one; past that, only their count.
const int faults_shown = 20;

struct Revolution {
    bool banner = false;
    std::size_t first_slot = 0;
    int slots = 0;
};

// The example's schedule: the globe for some revolutions, then the banner for some, and so on.
std::vector<Revolution> revolutions_of(std::size_t slot_count)
{
    std::vector<Revolution> revolutions;
    std::size_t slot = 0;
    for (int r = 0; slot < slot_count; ++r) {
        Revolution revolution;
        revolution.banner = r % (display_globe_revolutions + display_banner_revolutions) >=
                            display_globe_revolutions;
        revolution.first_slot = slot;
        revolution.slots = revolution.banner ? display_banner_slots : display_globe_slots;
        revolutions.push_back(revolution);
        slot += static_cast<std::size_t>(revolution.slots);
    }
    return revolutions;
}

std::uint32_t expected_leds(const Revolution& revolution, int column)
{
    const int value = revolution.banner ? led_write(column) : led_globe(column);
    return static_cast<std::uint32_t>(value) & led_mask;
}

std::uint32_t motor_level(std::uint32_t port)
{
    return port >> display_first_motor_pin & motor_levels;
}

class Report {
  public:
    void fault(const std::string& where, const char* format, ...)
        __attribute__((format(printf, 3, 4)))
    {
        if (++count_ <= faults_shown) {
            char text[200];
            va_list arguments;
            va_start(arguments, format);
            std::vsnprintf(text, sizeof text, format, arguments);
            va_end(arguments);
            std::printf("%s: %s\n", where.c_str(), text);
        }
    }
    int count() const
    {
        return count_;
    }

  private:
    int count_ = 0;
};

std::string counted(std::size_t count, const char* thing)
{
    return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

std::string place(int r, const Revolution& revolution, int column)
{
    return "revolution " + std::to_string(r) + " (" + (revolution.banner ? "banner" : "globe") +
           "), column " + std::to_string(column);
}

// What the slots so far have shown of the motor: the next step of its pattern and the level.
struct MotorState {
    int step = 0;
    std::uint32_t level = 0;
};

std::string written_values(const std::vector<std::uint32_t>& values)
{
    std::string text;
    for (const std::uint32_t value : values) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%s0x%04x", text.empty() ? "" : ", ",
                      unsigned{value & led_mask});
        text += hex;
    }
    return text;
}

// Checks one slot: a single write of the column's LEDs, the motor level, the column period.
void check_slot(const ColumnSlot& slot, const Revolution& revolution, int column,
                const std::string& where, MotorState& motor_state, Report& report)
{
    const std::uint32_t leds = expected_leds(revolution, column);
    if (slot.port_values.empty()) {
        report.fault(where, "no write in the slot; expected LEDs 0x%04x", unsigned{leds});
        return;
    }
    if (slot.port_values.size() > 1) {
        report.fault(where, "the LEDs changed in %zu writes (%s); expected one write of 0x%04x",
                     slot.port_values.size(), written_values(slot.port_values).c_str(),
                     unsigned{leds});
    } else if ((slot.port & led_mask) != leds) {
        report.fault(where, "LEDs 0x%04x, expected 0x%04x", unsigned{slot.port & led_mask},
                     unsigned{leds});
    }

    const int slots_per_motor_step = revolution.slots / display_motor_steps_per_revolution;
    const bool motor_steps_here = column % slots_per_motor_step == 0;
    if (motor_steps_here) {
        motor_state.level = static_cast<std::uint32_t>(motor(motor_state.step));
        ++motor_state.step;
    }
    if (motor_level(slot.port) != motor_state.level) {
        report.fault(where, "motor level %u, expected motor(%d) = %u%s",
                     unsigned{motor_level(slot.port)}, motor_state.step - 1,
                     unsigned{motor_state.level}, motor_steps_here ? "" : " held");
    }

    const std::uint32_t period =
        revolution.banner ? display_banner_column_ticks : display_globe_column_ticks;
    if (slot.compare != period) {
        report.fault(where, "column period %u ticks, expected %u", unsigned{slot.compare},
                     unsigned{period});
    }
}

void print_summary(const GpioTrace& trace, const std::vector<Revolution>& revolutions,
                   int motor_steps, const Report& report)
{
    if (report.count() > faults_shown) {
        std::printf("and %d more faults\n", report.count() - faults_shown);
    }
    std::size_t banner_revolutions = 0;
    std::uint32_t periods[2] = {0, 0}; // the globe's and the banner's, as the last slot saw them
    for (const Revolution& revolution : revolutions) {
        banner_revolutions += revolution.banner ? 1 : 0;
        if (revolution.first_slot < trace.slots.size()) {
            periods[revolution.banner ? 1 : 0] = trace.slots[revolution.first_slot].compare;
        }
    }
    std::printf("%s (%zu globe, %zu banner), %s and %s: %s\n",
                counted(revolutions.size(), "revolution").c_str(),
                revolutions.size() - banner_revolutions, banner_revolutions,
                counted(trace.slots.size(), "column slot").c_str(),
                counted(static_cast<std::size_t>(motor_steps), "motor step").c_str(),
                report.count() == 0 ? "all as the tables say" : "see the faults above");
    for (int banner = 0; banner < 2; ++banner) {
        if (periods[banner] != 0) {
            std::printf("column period of the %s: %u ticks of %d Hz, %.0f us\n",
                        banner != 0 ? "banner" : "globe", unsigned{periods[banner]},
                        display_timer_hz, periods[banner] * 1e6 / display_timer_hz);
        }
    }
}

// Checks every slot; returns the number of faults, each printed.
int check(const GpioTrace& trace)
{
    const std::vector<Revolution> revolutions = revolutions_of(trace.slots.size());
    Report report;
    MotorState motor_state;
    for (std::size_t r = 0; r < revolutions.size(); ++r) {
        const Revolution& revolution = revolutions[r];
        const std::size_t left = trace.slots.size() - revolution.first_slot;
        if (left < static_cast<std::size_t>(revolution.slots)) {
            report.fault("revolution " + std::to_string(r), "the trace ends after %zu of %d slots",
                         left, revolution.slots);
        }
        const int shown = static_cast<int>(
            std::min<std::size_t>(left, static_cast<std::size_t>(revolution.slots)));
        for (int column = 0; column < shown; ++column) {
            check_slot(trace.slots[revolution.first_slot + static_cast<std::size_t>(column)],
                       revolution, column, place(static_cast<int>(r), revolution, column),
                       motor_state, report);
        }
    }
    print_summary(trace, revolutions, motor_state.step, report);
    return report.count();
}

void draw(const GpioTrace& trace, const Revolution& revolution, DrawingStyle style)
{
    draw_bitmap(style, band_rows, revolution.slots, [&](int row, int column) {
        const std::size_t index = revolution.first_slot + static_cast<std::size_t>(column);
        return index < trace.slots.size() && (trace.slots[index].port >> row & 1) != 0;
    });
}

void show_usage()
{
    std::puts("usage: display_watch [--draw REVOLUTION [--ascii]] TRACE\n"
              "Checks QEMU's trace of the display example (-d trace:nrf51_gpio_write,\n"
              "trace:nrf51_timer_write): each globe revolution against led_globe(0..199), low 16\n"
              "bits, each banner revolution against led_write(0..99), the motor levels against\n"
              "motor(0), motor(1), ... and each column's period against the example's rate.\n"
              "\n"
              "  --draw R   draw what the band showed in revolution R (0 is the first) instead\n"
              "  --ascii    draw '#' and '.', one LED row a line, not Unicode half blocks\n"
              "\n"
              "Exit status: 0 all as the tables say, 1 a fault (each printed), 2 a trace that\n"
              "cannot be read.");
}

struct Options {
    const char* trace_file = nullptr;
    long draw_revolution = -1; // none
    DrawingStyle style = DrawingStyle::half_blocks;
    bool help = false;
};

// False, with the reason on standard error, for arguments that make no sense.
bool parse_arguments(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            options.help = true;
        } else if (std::strcmp(argv[i], "--ascii") == 0) {
            options.style = DrawingStyle::ascii;
        } else if (std::strcmp(argv[i], "--draw") == 0 && i + 1 < argc) {
            char* end = nullptr;
            options.draw_revolution = std::strtol(argv[++i], &end, 10);
            if (*argv[i] == '\0' || *end != '\0' || options.draw_revolution < 0) {
                std::fprintf(stderr, "display_watch: --draw takes a revolution, 0 or more\n");
                return false;
            }
        } else if (options.trace_file == nullptr && argv[i][0] != '-') {
            options.trace_file = argv[i];
        } else {
            std::fprintf(stderr, "display_watch: unexpected argument '%s' (try --help)\n", argv[i]);
            return false;
        }
    }
    if (options.trace_file == nullptr && !options.help) {
        std::fprintf(stderr, "display_watch: give the trace file (try --help)\n");
        return false;
    }
    return true;
}

// Reads the trace, or says on standard error why it cannot.
bool read_trace(const char* file, GpioTrace& trace)
{
    std::ifstream in(file);
    if (in) {
        trace = read_gpio_trace(in);
    }
    if (!in && !in.eof()) {
        std::fprintf(stderr, "display_watch: cannot read %s\n", file);
        return false;
    }
    if (!trace.error.empty()) {
        std::fprintf(stderr, "display_watch: %s: %s\n", file, trace.error.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse_arguments(argc, argv, options)) {
        return 2;
    }
    int status = 0;
    GpioTrace trace;
    if (options.help) {
        show_usage();
    } else if (!read_trace(options.trace_file, trace)) {
        return 2;
    } else if (options.draw_revolution >= 0) {
        const std::vector<Revolution> revolutions = revolutions_of(trace.slots.size());
        if (static_cast<std::size_t>(options.draw_revolution) >= revolutions.size()) {
            std::fprintf(stderr, "display_watch: %s has revolutions 0 to %zu, not %ld\n",
                         options.trace_file, revolutions.size() - 1, options.draw_revolution);
            return 2;
        }
        draw(trace, revolutions[static_cast<std::size_t>(options.draw_revolution)], options.style);
    } else {
        status = check(trace) == 0 ? 0 : 1;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::perror("display_watch: cannot write the report");
        return 2;
    }
    return status;
}
