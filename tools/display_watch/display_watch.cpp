// SPDX-License-Identifier: MIT
//
// display_watch: reads QEMU's trace of a run of a display firmware and checks, revolution by
// revolution, every column slot's LEDs and motor level against the globe module, each slot's
// length in time against the firmware's rate, and that the pins are outputs. The firmware's pins,
// polarity, rates and pictures come from the display record of its image. It can draw what the band
// showed in one revolution, and write all it saw as a capture for the preview page.

#include "bitmap_drawing.h"
#include "command_line.h"
#include "display_capture.h"
#include "display_record_reader.h"
#include "file_io.h"
#include "globe.h"
#include "gpio_trace.h"
#include "problem.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Faults printed one by one; past that, only their count.
const int faults_shown = 20;
// One bit for each LED row: 16 rows give 0xffff.
const std::uint32_t band_mask = (1U << band_rows) - 1;
// The nRF51's timers count at this rate divided by 2^PRESCALER.
const std::uint64_t timer_clock_hz = 16000000;
const double timer_clock_ticks_per_us = static_cast<double>(timer_clock_hz) / 1e6;

// What the firmware's display record makes of the pins.
struct Pins {
    // The configuration must have passed check_values(), which keeps the motor pins clear of the
    // LED pins and so keeps these shifts below the word's 32 bits. Three motor pins from pin 16
    // give (8 - 1) << 16, or 0x70000.
    explicit Pins(const DisplayConfig& config)
        : config_(config), led_mask(band_mask << config.first_led_pin),
          motor_mask(((1U << config.motor_pins) - 1) << config.first_motor_pin)
    {
    }
    // The band's 16 rows as they show, bit 0 at the top: lit or dark, whatever the polarity.
    std::uint32_t leds(std::uint32_t port) const
    {
        // The shift binds tighter than the mask, so the band is moved down to bit 0 and then cut
        // out. For LEDs lit by a low pin the exclusive or flips all rows: pins 0xfffe become
        // 0x0001, the top row lit.
        return (port >> config_.first_led_pin & band_mask) ^
               (config_.leds_active_low ? band_mask : 0);
    }
    std::uint32_t motor(std::uint32_t port) const
    {
        return (port & motor_mask) >> config_.first_motor_pin;
    }
    // A reference, so the configuration must outlive this object.
    const DisplayConfig& config_;
    const std::uint32_t led_mask;
    const std::uint32_t motor_mask;
};

// The revolution being checked: its number counts from 0 over the whole trace, and slots is how
// many columns its picture has.
struct Revolution {
    long number = 0;
    bool banner = false;
    int slots = 0;
};

const char* picture_name(bool banner)
{
    return banner ? "banner" : "globe";
}

// Takes in every fault: all are counted and handed to the capture, if there is one, but printing
// stops after faults_shown. The capture is borrowed and may be null.
class Report {
  public:
    explicit Report(CaptureWriter* capture) : capture_(capture) {}

    // A negative column marks a fault of the whole revolution; `seen` must then be the number of
    // slots that arrived. In the format attribute the hidden object counts as argument 1, which
    // makes the format the sixth.
    void fault(const Revolution& r, int column, std::uint32_t seen, std::uint32_t expected,
               const char* format, ...) __attribute__((format(printf, 6, 7)))
    {
        // Longer messages are cut to 299 characters, in the capture as well as in print.
        char text[300];
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(text, sizeof text, format, arguments);
        va_end(arguments);
        if (++count_ <= faults_shown) {
            if (column < 0) {
                std::printf("revolution %ld: %s\n", r.number, text);
            } else {
                std::printf("revolution %ld (%s), column %d: %s\n", r.number,
                            picture_name(r.banner), column, text);
            }
        }
        if (capture_ != nullptr) {
            // Slots count from 0, so the number that arrived is also the index of the first one
            // missing: after 120 slots, 0 to 119 are there and the fault is put at column 120.
            capture_->fault(r.number, column < 0 ? static_cast<int>(seen) : column, seen, expected,
                            text);
        }
    }
    long count() const
    {
        return count_;
    }

  private:
    long count_ = 0;
    CaptureWriter* capture_;
};

std::string counted(unsigned long count, const char* thing)
{
    return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

std::string written_values(const ColumnSlot& slot, const Pins& pins)
{
    std::string text;
    // A slot counts all its writes but keeps the values of the first few, so the loop must stop at
    // whichever number is smaller; the dots added at the end stand for the rest.
    for (std::size_t i = 0; i < std::min(slot.writes, ColumnSlot::values_kept); ++i) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%s0x%04x", text.empty() ? "" : ", ",
                      unsigned{pins.leds(slot.port_values[i])});
        text += hex;
    }
    return slot.writes > ColumnSlot::values_kept ? text + ", ..." : text;
}

// A slot's length, in ticks of the timer and of its 16 MHz clock: CC[0] when a compare clears the
// timer, else a whole turn of the counter. Zero, with the reason, when no compare ends it.
struct SlotLength {
    std::uint64_t ticks = 0;
    std::uint64_t clock_ticks = 0;
    double hz = 0;
    const char* never = nullptr;
};

SlotLength slot_length(const TimerSetup& timer)
{
    // Indexed by the timer's BITMODE, whose codes do not follow the order of the widths: 0 is 16
    // bits and 1 is 8. The value must be below 4.
    static const unsigned bits[4] = {16, 8, 24, 32};
    // Needs 64 bits, since a turn of the 32-bit counter is 2^32.
    const std::uint64_t counter_turn = std::uint64_t{1} << bits[timer.bitmode];
    SlotLength length;
    length.hz = static_cast<double>(timer_clock_hz) / static_cast<double>(1U << timer.prescaler);
    if (!timer.started) {
        length.never = "TIMER0 is not started";
    } else if (timer.mode != 0) {
        // An 8-bit counter turns at 256, so a compare value of 300 would never be met.
        length.never = "TIMER0 counts events, not time (MODE 1)";
    } else if (timer.compare >= counter_turn) {
        length.never = "TIMER0's CC[0] is past its counter's bits";
    } else {
        // Bit 0 of SHORTS clears the timer on compare 0. Without it the counter runs on past the
        // compare value, and the same value comes round again one whole turn later, after 65536
        // ticks for 16 bits.
        length.ticks = (timer.shorts & 1) != 0 ? timer.compare : counter_turn;
        // Back to ticks of the undivided clock, so that lengths compare whatever the prescaler:
        // 200 ticks at prescaler 4 are 200 << 4 = 3200 clock ticks, or 200 us.
        length.clock_ticks = length.ticks << timer.prescaler;
    }
    return length;
}

// Checks the slots one by one as the trace gives them.
class Checker {
  public:
    // Both arguments are kept by reference or pointer and must outlive the checker; a null capture
    // means that none is written.
    Checker(const DisplayConfig& config, CaptureWriter* capture)
        : config_(config), pins_(config), report_(capture), capture_(capture)
    {
    }

    void slot(const ColumnSlot& slot)
    {
        // Column 0 opens a revolution before anything else, because the checks need its picture
        // and slot count and the capture needs its revolution() before any column().
        if (column_ == 0) {
            start_revolution();
        }
        check_slot(slot);
        ++slots_;
        if (capture_ != nullptr) {
            capture_->column(pins_.leds(slot.port));
        }
        // Wrapping to 0 at once lets finish() tell a whole revolution from a cut one by column_
        // alone.
        if (++column_ == revolution_.slots) {
            column_ = 0;
        }
    }

    // Returns the number of faults, each printed, and prints the summary.
    long finish()
    {
        // To be called once, after the last slot. The trace ended inside a revolution when column_
        // is not 0; that revolution is still included in the totals below, which count revolutions
        // begun.
        if (column_ != 0) {
            report_.fault(revolution_, -1, static_cast<std::uint32_t>(column_),
                          static_cast<std::uint32_t>(revolution_.slots),
                          "the trace ends after %d of %d slots", column_, revolution_.slots);
        }
        if (report_.count() > faults_shown) {
            std::printf(
                "and %s\n",
                counted(static_cast<unsigned long>(report_.count() - faults_shown), "more fault")
                    .c_str());
        }
        std::printf("%s (%lu globe, %lu banner), %s and %s: %s\n",
                    counted(revolutions_[0] + revolutions_[1], "revolution").c_str(),
                    revolutions_[0], revolutions_[1], counted(slots_, "column slot").c_str(),
                    counted(motor_step_, "motor step").c_str(),
                    report_.count() == 0 ? "all as the tables say" : "see the faults above");
        for (int banner = 0; banner < 2; ++banner) {
            const SlotLength& length = periods_[banner];
            // Stays zero for a picture that never came, or whose first slots had no compare to end
            // them, and then no period is printed.
            if (length.ticks != 0) {
                std::printf("column period of the %s: %llu ticks of %.0f Hz, %g us\n",
                            picture_name(banner != 0),
                            static_cast<unsigned long long>(length.ticks), length.hz,
                            static_cast<double>(length.clock_ticks) / timer_clock_ticks_per_us);
            }
        }
        return report_.count();
    }

  private:
    void start_revolution()
    {
        // The firmware shows its globe revolutions, then its banner revolutions, and starts over.
        // With 75 and 25, revolution 80 is a banner (80 % 100 >= 75) and revolution 100 a globe
        // again.
        const long cycle = config_.globe_revolutions + config_.banner_revolutions;
        // Taken before the count goes up, so that the first revolution is number 0.
        revolution_.number = static_cast<long>(revolutions_[0] + revolutions_[1]);
        revolution_.banner = revolution_.number % cycle >= config_.globe_revolutions;
        revolution_.slots = revolution_.banner ? banner_columns : globe_columns;
        ++revolutions_[revolution_.banner ? 1 : 0];
        if (capture_ != nullptr) {
            capture_->revolution(picture_name(revolution_.banner));
        }
    }

    void check_slot(const ColumnSlot& slot)
    {
        const Revolution& r = revolution_;
        const int c = column_;
        const std::uint32_t pins_used = pins_.led_mask | pins_.motor_mask;
        // A pin counts as an output here when its bit is set in slot.outputs; the message lists
        // just the pins that lack it.
        if ((slot.outputs & pins_used) != pins_used) {
            report_.fault(r, c, slot.outputs & pins_used, pins_used,
                          "pins 0x%08x are not outputs all through the slot (DIR, DIRSET, PIN_CNF)",
                          unsigned{pins_used & ~slot.outputs});
        }
        check_leds(slot);
        check_motor(slot);
        check_length(slot);
    }

    void check_leds(const ColumnSlot& slot)
    {
        // The tables are compared on their low 16 bits, the rows of the band; anything above them
        // is masked off.
        const int value = revolution_.banner ? led_write(column_) : led_globe(column_);
        const std::uint32_t expected = static_cast<std::uint32_t>(value) & band_mask;
        const std::uint32_t seen = pins_.leds(slot.port);
        // A slot must hold exactly one write. None is a fault even if the LEDs happen to show the
        // right value, and several are one even if the last is right, as the band showed the
        // others on the way. The value itself is judged just for a single write.
        if (slot.writes == 0) {
            report_.fault(revolution_, column_, seen, expected,
                          "no write in the slot; expected LEDs 0x%04x", unsigned{expected});
        } else if (slot.writes > 1) {
            report_.fault(revolution_, column_, seen, expected,
                          "the LEDs changed in %zu writes (%s); expected one write of 0x%04x",
                          slot.writes, written_values(slot, pins_).c_str(), unsigned{expected});
        } else if (seen != expected) {
            report_.fault(revolution_, column_, seen, expected, "LEDs 0x%04x, expected 0x%04x",
                          unsigned{seen}, unsigned{expected});
        }
    }

    void check_motor(const ColumnSlot& slot)
    {
        // Divides evenly because check_values() demands it: 200 slots and 20 steps give a step at
        // columns 0, 10, 20 and so on.
        const int slots_per_step = revolution_.slots / config_.motor_steps_per_revolution;
        const bool steps_here = column_ % slots_per_step == 0;
        if (steps_here) {
            // The step count runs on over revolutions and pictures and is never reset, so the
            // motor's sequence must continue unbroken from one revolution to the next. The
            // remainder brings it into motor()'s table.
            motor_level_ =
                static_cast<std::uint32_t>(motor(static_cast<int>(motor_step_ % motor_steps)));
            ++motor_step_;
        }
        const std::uint32_t seen = pins_.motor(slot.port);
        // Checked in every slot, not just where a step falls, so that a level dropped between
        // steps is found too.
        if (seen != motor_level_) {
            // The counter already points at the next step, hence the minus 1. Column 0 steps in
            // every revolution, so it is at least 1 here.
            report_.fault(revolution_, column_, seen, motor_level_,
                          "motor level %u, expected motor(%lu) = %u%s", unsigned{seen},
                          motor_step_ - 1, unsigned{motor_level_}, steps_here ? "" : " held");
        }
    }

    void check_length(const ColumnSlot& slot)
    {
        const SlotLength length = slot_length(slot.timer);
        // The clock's rate / (revolutions a second x slots a revolution), in clock ticks.
        const std::uint64_t slots_per_second =
            std::uint64_t(config_.revolutions_per_second) * std::uint64_t(revolution_.slots);
        const double expected_us = 1e6 / static_cast<double>(slots_per_second);
        // There is no length to compare, so the fault carries zeros as seen and expected, and the
        // reason goes into the text.
        if (length.never != nullptr) {
            report_.fault(revolution_, column_, 0, 0, "%s; a slot lasts %g us", length.never,
                          expected_us);
            return;
        }
        if (column_ == 0) {
            periods_[revolution_.banner ? 1 : 0] = length;
        }
        // Multiplying instead of dividing keeps the test exact. At 25 revolutions a second of 200
        // slots there are 5000 slots a second, and 3200 clock ticks x 5000 = 16000000 passes,
        // while 3201 does not.
        if (length.clock_ticks * slots_per_second != timer_clock_hz) {
            // Both values are given in timer ticks, so the expected length is scaled down by the
            // slot's own prescaler: 3200 >> 4 = 200.
            report_.fault(revolution_, column_, static_cast<std::uint32_t>(length.ticks),
                          static_cast<std::uint32_t>(timer_clock_hz / slots_per_second >>
                                                     slot.timer.prescaler),
                          "the slot lasts %g us (%llu ticks of %.0f Hz%s), expected %g us",
                          static_cast<double>(length.clock_ticks) / timer_clock_ticks_per_us,
                          static_cast<unsigned long long>(length.ticks), length.hz,
                          (slot.timer.shorts & 1) != 0 ? "" : ", no compare-clear shortcut",
                          expected_us);
        }
    }

    const DisplayConfig& config_;
    const Pins pins_;
    Report report_;
    // Borrowed, and null when no capture was asked for.
    CaptureWriter* capture_;
    Revolution revolution_;
    int column_ = 0;
    unsigned long slots_ = 0;
    unsigned long revolutions_[2] = {0, 0}; // the globe's and the banner's, begun
    unsigned long motor_step_ = 0;
    // Kept between slots, as the slots after a step are held to the level that step set.
    std::uint32_t motor_level_ = 0;
    SlotLength periods_[2]; // of the first slot of the last revolution of each picture
};

// The ranges 0..199 and 0..99 are written out in the text, so they must be changed by hand along
// with globe_columns and banner_columns.
void show_usage()
{
    std::printf(
        "usage: display_watch --image FIRMWARE.elf [--capture FILE] TRACE\n"
        "       display_watch --image FIRMWARE.elf --draw REVOLUTION [--ascii] TRACE\n"
        "Checks QEMU's trace of a display firmware (-d trace:nrf51_gpio_write,\n"
        "trace:nrf51_timer_write) against the configuration in the firmware's display record:\n"
        "each globe revolution against led_globe(0..199), low 16 bits, each banner revolution\n"
        "against led_write(0..99), the motor levels against motor(0), motor(1), ..., each\n"
        "slot's length in time against the revolution rate, and the pins as outputs.\n"
        "\n"
        "  --image F    the firmware image (ELF) whose run the trace is\n"
        "  --capture F  also write all the trace showed to F, as JSON for the preview page\n"
        "  --draw R     draw what the band showed in revolution R (0 is the first) instead\n"
        "  --ascii      draw '#' and '.', one LED row a line, not Unicode half blocks\n"
        "  --help       show this text\n"
        "  --version    say which version of the globe module this is\n"
        "A value follows its option as the next argument or after '=' (--image=F); '--' ends\n"
        "the options, for a trace whose name starts with '-'.\n"
        "\n"
        "%s\n",
        exit_status_help);
}

// What the command line asks for. A draw_revolution of 0 or more selects drawing, and -1 selects
// checking.
struct Options {
    std::string trace_file;
    std::string image_file;
    std::string capture_file;  // empty when not given
    long draw_revolution = -1; // none
    DrawingStyle style = DrawingStyle::half_blocks;
    bool help = false;
    bool version = false;
};

// read_options() recognises each option by its name here, so a new entry also needs a branch
// there. It takes a value from the three that have a description.
const std::vector<KnownOption> known_options = {
    {"image", "the firmware image"},
    {"capture", "a file to write"},
    {"draw", "a revolution, 0 or more"},
    {"ascii", nullptr},
    {"help", nullptr},
    {"version", nullptr},
};

// The revolution --draw names, or -1 for a value that is none.
long revolution_from(const std::string& value)
{
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    const long revolution = std::strtol(value.c_str(), &end, 10);
    // strtol itself would accept leading spaces and a sign, so the first character must be a
    // digit, which also refuses an empty value. "12x" fails because the number does not reach the
    // end.
    if (value[0] < '0' || value[0] > '9' || *end != '\0' || errno == ERANGE) {
        return -1;
    }
    return revolution;
}

// The options of the command line, or what is wrong with them.
Result<Options> read_options(int argc, char** argv)
{
    const Result<Arguments> arguments = read_arguments(argc, argv, known_options);
    if (!arguments.ok()) {
        return arguments.problem();
    }
    Options options;
    for (const GivenOption& given : arguments.value().options) {
        const std::string name = given.known->name;
        if (name == "image") {
            options.image_file = given.value;
        } else if (name == "capture") {
            options.capture_file = given.value;
        } else if (name == "draw") {
            options.draw_revolution = revolution_from(given.value);
            if (options.draw_revolution < 0) {
                return problem_of("--draw takes a revolution, 0 or more, not '" +
                                  shown_path(given.value) + "'");
            }
        } else if (name == "ascii") {
            options.style = DrawingStyle::ascii;
        } else if (name == "help") {
            options.help = true;
        } else if (name == "version") {
            options.version = true;
        }
    }
    const std::vector<std::string>& operands = arguments.value().operands;
    // Stands before the return for --help and --version, so a second operand is an error with them
    // too.
    if (operands.size() > 1) {
        return unexpected_argument(operands[1]);
    }
    // These two need neither image nor trace, so they leave before those are demanded.
    if (options.help || options.version) {
        return options;
    }
    if (operands.empty() || options.image_file.empty()) {
        return problem_of("give the firmware image (--image) and the trace file (try --help)");
    }
    options.trace_file = operands[0];
    if (!options.capture_file.empty() && options.draw_revolution >= 0) {
        return problem_of("--capture and --draw do not go together");
    }
    return options;
}

// Goes to the error stream, which keeps the report or drawing on standard output free of it.
void say(const Problem& problem)
{
    std::fprintf(stderr, "display_watch: %s\n", problem.message().c_str());
}

// Lets a unique_ptr close the trace on every way out of watch(); it is not called for a null
// pointer, so a failed open is no concern here.
struct FileCloser {
    void operator()(std::FILE* file) const
    {
        std::fclose(file);
    }
};

// Draws revolution R as the trace showed it, saying so when the trace cuts it short; a problem when
// the trace cannot be read or has no such revolution.
std::optional<Problem> draw(std::FILE* in, const Options& options, const DisplayConfig& config)
{
    const Pins pins(config);
    const long cycle = config.globe_revolutions + config.banner_revolutions;
    long revolution = 0;
    int column = 0;
    int slots = globe_columns;
    std::vector<std::uint32_t> columns;
    std::optional<Problem> problem = read_gpio_trace(in, [&](const ColumnSlot& slot) {
        // The picture is chosen by the same cycle as in the checker's start_revolution(); the two
        // must agree, or the drawn revolution would not be the one a fault names.
        if (column == 0) {
            slots = revolution % cycle >= config.globe_revolutions ? banner_columns : globe_columns;
        }
        if (revolution == options.draw_revolution) {
            columns.push_back(pins.leds(slot.port));
        }
        if (++column == slots) {
            column = 0;
            ++revolution;
        }
        // Turns false with the last slot of the wanted revolution, since the rest of the trace is
        // not needed. No later slot then changes `slots`, which still describes the drawn
        // revolution below.
        return revolution <= options.draw_revolution;
    });
    const std::string trace = shown_path(options.trace_file);
    if (problem) {
        problem->path = trace;
        return problem;
    }
    if (columns.empty()) {
        // `revolution` is the one the next slot would belong to. After three whole revolutions it
        // is 3 and the last seen is 2; with a fourth one begun, 3 itself was seen.
        return problem_of(trace + " has revolutions 0 to " +
                          std::to_string(revolution - (column == 0 ? 1 : 0)) + ", not " +
                          std::to_string(options.draw_revolution));
    }
    if (columns.size() < static_cast<std::size_t>(slots)) {
        say(problem_of(trace + " ends after " + std::to_string(columns.size()) + " of the " +
                       std::to_string(slots) + " slots of revolution " +
                       std::to_string(options.draw_revolution) + "; the rest is drawn dark"));
    }
    // Bit 0 is the top row, so the row number is the shift. Columns the trace did not reach are
    // drawn dark.
    draw_bitmap(options.style, band_rows, slots, [&](int row, int c) {
        const std::size_t index = static_cast<std::size_t>(c);
        return index < columns.size() && (columns[index] >> row & 1) != 0;
    });
    return std::nullopt;
}

// Checks the trace, printing each fault and the summary: the status, or a problem when the trace
// cannot be read or the capture written.
Result<int> check(std::FILE* in, const Options& options, const DisplayConfig& config)
{
    std::unique_ptr<CaptureWriter> capture;
    // Opened before the trace is read, so a capture that cannot be written is reported at once and
    // not after a long check.
    if (!options.capture_file.empty()) {
        Result<std::unique_ptr<CaptureWriter>> created =
            CaptureWriter::create(options.capture_file, config);
        if (!created.ok()) {
            return created.problem();
        }
        capture = std::move(created.value());
    }
    // Declared after the capture it points to, and so destroyed before it.
    Checker checker(config, capture.get());
    std::optional<Problem> problem = read_gpio_trace(in, [&](const ColumnSlot& slot) {
        checker.slot(slot);
        return true;
    });
    if (problem) {
        problem->path = shown_path(options.trace_file);
        return *problem; // the capture, unfinished, is dropped
    }
    // Must come before the capture is finished, because it may add the fault of a trace that ends
    // within a revolution.
    const long faults = checker.finish();
    if (capture != nullptr) {
        // A capture that could not be written outranks the result of the check: the caller gets
        // the problem, not the status.
        if (std::optional<Problem> problem = capture->finish()) {
            return *problem;
        }
    }
    return faults == 0 ? status_done : status_found;
}

// Reads the image's record and the trace, and draws or checks: the status, or a problem.
Result<int> watch(const Options& options)
{
    // The record is read first, as neither drawing nor checking can make sense of the port's bits
    // without its pins and polarity.
    const Result<DisplayConfig> config = read_display_record(options.image_file);
    if (!config.ok()) {
        return config.problem();
    }
    const std::unique_ptr<std::FILE, FileCloser> in(std::fopen(options.trace_file.c_str(), "r"));
    if (in == nullptr) {
        return cannot("read", options.trace_file);
    }
    if (options.draw_revolution < 0) {
        return check(in.get(), options, config.value());
    }
    if (std::optional<Problem> problem = draw(in.get(), options, config.value())) {
        return *problem;
    }
    return status_done;
}

} // namespace

int main(int argc, char** argv)
{
    const Result<Options> options = read_options(argc, argv);
    if (!options.ok()) {
        say(options.problem());
        return status_failed;
    }
    int status = status_done;
    // Names what went to standard output, for the message if writing it fails.
    const char* written = "the report";
    if (options.value().help) {
        show_usage();
        written = "the help";
    } else if (options.value().version) {
        std::fputs(version_text("display_watch").c_str(), stdout);
        written = "the version";
    } else {
        const Result<int> watched = watch(options.value());
        if (!watched.ok()) {
            say(watched.problem());
            return status_failed;
        }
        status = watched.value();
    }
    // Output may still sit in the buffer, so a full disk can show up as late as this flush; ferror
    // adds any earlier failure. Without the test the program could end with a good status and a
    // report cut short.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        say(problem_of(std::string("cannot write ") + written + ": " + std::strerror(errno)));
        return status_failed;
    }
    return status;
}
