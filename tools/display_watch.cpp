// SPDX-License-Identifier: MIT
//
// display_watch: reads QEMU's trace of a run of a display firmware and checks, revolution by
// revolution, every column slot's LEDs and motor level against the globe module, each slot's
// length in time against the firmware's rate, and that the pins are outputs. The firmware's pins,
// polarity, rates and pictures come from the display record of its image. It can draw what the band
// showed in one revolution, and write all it saw as a capture for the preview page.

#include "bitmap_drawing.h"
#include "display_capture.h"
#include "display_record_reader.h"
#include "globe.h"
#include "gpio_trace.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Faults printed one by one; past that, only their count.
const int faults_shown = 20;
// One bit for each row of the band: 16 rows give 0xffff.
const std::uint32_t band_mask = (1U << band_rows) - 1;
const double base_timer_hz = 16e6;

// What the firmware's display record makes of the pins.
struct Pins {
    // The masks pick the pins out of a port value: LEDs from pin 16 give 0xffff0000, four motor
    // pins from 12 give 0xf000. The shifts rely on the ranges that read_display_record() has
    // checked.
    explicit Pins(const DisplayConfig& config)
        : config_(config), led_mask(band_mask << config.first_led_pin),
          motor_mask(((1U << config.motor_pins) - 1) << config.first_motor_pin)
    {
    }
    // The band's 16 rows as they show, bit 0 at the top: lit or dark, whatever the polarity.
    std::uint32_t leds(std::uint32_t port) const
    {
        // The exclusive-or turns an active-low port round: band bits 0xfffe become 0x0001, only
        // the top row lit. Both the checks and the drawing use this form, so neither needs to know
        // the polarity.
        return (port >> config_.first_led_pin & band_mask) ^
               (config_.leds_active_low ? band_mask : 0);
    }
    std::uint32_t motor(std::uint32_t port) const
    {
        return (port & motor_mask) >> config_.first_motor_pin;
    }
    // A reference, not a copy: the configuration must outlive the Pins made from it.
    const DisplayConfig& config_;
    const std::uint32_t led_mask;
    const std::uint32_t motor_mask;
};

// Filled by Checker::start_revolution() before the first slot is checked. The number counts from 0
// through globe and banner revolutions alike.
struct Revolution {
    long number = 0;
    bool banner = false;
    int slots = 0;
};

// The same order, globe then banner, indexes the two-element arrays of Checker.
const char* picture_name(bool banner)
{
    return banner ? "banner" : "globe";
}

// Counts each fault and passes it to the capture if there is one, but prints only the first
// faults_shown. The capture is not owned and must outlive the report.
class Report {
  public:
    explicit Report(CaptureWriter* capture) : capture_(capture) {}

    // A negative column marks a fault of the whole revolution, not of one slot. The attribute's
    // numbers count the hidden `this`, so the format is argument 6; adding a parameter means
    // changing them.
    void fault(const Revolution& r, int column, std::uint32_t seen, std::uint32_t expected,
               const char* format, ...) __attribute__((format(printf, 6, 7)))
    {
        // A longer message is cut to 299 characters, for the console and the capture alike.
        char text[300];
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(text, sizeof text, format, arguments);
        va_end(arguments);
        // The count goes up whether or not the fault is printed, since finish() and the exit
        // status depend on it.
        if (++count_ <= faults_shown) {
            if (column < 0) {
                std::printf("revolution %ld: %s\n", r.number, text);
            } else {
                std::printf("revolution %ld (%s), column %d: %s\n", r.number,
                            picture_name(r.banner), column, text);
            }
        }
        if (capture_ != nullptr) {
            // For a fault without a column, the capture gets the number of slots seen in its
            // place: a trace ending after 37 of 200 slots is recorded at column 37, the first one
            // missing.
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

// Adds a plain "s" unless the count is 1, so `thing` must be a word that takes one: "1 motor
// step", "0 motor steps".
std::string counted(unsigned long count, const char* thing)
{
    return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

// Lists what the slot's writes showed on the LEDs, with polarity taken out so that the values
// compare with the expected one. A slot can have more writes than it keeps values for, hence the
// limit on the loop and the dots.
std::string written_values(const ColumnSlot& slot, const Pins& pins)
{
    std::string text;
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
    // Ticks are the timer's own, after the prescaler; clock_ticks are at 16 MHz, where slots with
    // different prescalers compare as whole numbers.
    std::uint64_t ticks = 0;
    std::uint64_t clock_ticks = 0;
    double hz = 0;
    const char* never = nullptr;
};

SlotLength slot_length(const TimerSetup& timer)
{
    // Indexed by the timer's BITMODE, whose codes do not run in order of width. The value must be
    // 0 to 3.
    static const unsigned bits[4] = {16, 8, 24, 32};
    // Needs 64 bits, as a 32-bit counter turns after 2^32 ticks.
    const std::uint64_t counter_turn = std::uint64_t{1} << bits[timer.bitmode];
    SlotLength length;
    // Each prescaler step halves the rate: 4 gives 1 MHz.
    length.hz = base_timer_hz / static_cast<double>(1U << timer.prescaler);
    if (!timer.started) {
        length.never = "TIMER0 is not started";
    } else if (timer.mode != 0) {
        // A counter of 8 bits turns after 256 ticks and never reaches a compare value of 300, so
        // that slot would not end.
        length.never = "TIMER0 counts events, not time (MODE 1)";
    } else if (timer.compare >= counter_turn) {
        length.never = "TIMER0's CC[0] is past its counter's bits";
    } else {
        // Bit 0 of the shortcuts clears the timer at CC[0]. With it, a compare of 1000 ends a slot
        // every 1000 ticks; without it, the counter runs on and meets the compare once a turn,
        // every 65536 ticks at 16 bits. At prescaler 4, 1000 ticks are 16000 clock ticks.
        length.ticks = (timer.shorts & 1) != 0 ? timer.compare : counter_turn;
        length.clock_ticks = length.ticks << timer.prescaler;
    }
    return length;
}

// Checks the slots one by one as the trace gives them.
class Checker {
  public:
    // pins_ is built from config_, so config_ must stay declared before it. Both the configuration
    // and the capture belong to the caller and must outlive the checker.
    Checker(const DisplayConfig& config, CaptureWriter* capture)
        : config_(config), pins_(config), report_(capture), capture_(capture)
    {
    }

    // Takes the slots in trace order, one call each; the position in the revolution comes only
    // from counting them. The capture is told of a new revolution before any of its faults or
    // columns, and of a slot's faults before its column.
    void slot(const ColumnSlot& slot)
    {
        if (column_ == 0) {
            start_revolution();
        }
        check_slot(slot);
        ++slots_;
        if (capture_ != nullptr) {
            capture_->column(pins_.leds(slot.port));
        }
        // The wrap to 0 is what makes the next slot start a revolution: after column 99 of a
        // banner, or 199 of a globe.
        if (++column_ == revolution_.slots) {
            column_ = 0;
        }
    }

    // Returns the number of faults, each printed, and prints the summary.
    long finish()
    {
        // A nonzero column means the last revolution was cut off. This comes before the totals
        // because it can add a fault of its own.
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
        // The totals count revolutions begun, so one that was cut off is included.
        std::printf("%s (%lu globe, %lu banner), %s and %s: %s\n",
                    counted(revolutions_[0] + revolutions_[1], "revolution").c_str(),
                    revolutions_[0], revolutions_[1], counted(slots_, "column slot").c_str(),
                    counted(motor_step_, "motor step").c_str(),
                    report_.count() == 0 ? "all as the tables say" : "see the faults above");
        // Zero ticks mean that no usable length was stored for this picture, so it gets no line.
        // Dividing 16 MHz clock ticks by 16 gives microseconds.
        for (int banner = 0; banner < 2; ++banner) {
            const SlotLength& length = periods_[banner];
            if (length.ticks != 0) {
                std::printf("column period of the %s: %llu ticks of %.0f Hz, %g us\n",
                            picture_name(banner != 0),
                            static_cast<unsigned long long>(length.ticks), length.hz,
                            static_cast<double>(length.clock_ticks) / 16);
            }
        }
        return report_.count();
    }

  private:
    void start_revolution()
    {
        // With 3 globe and 2 banner revolutions the cycle is 5: numbers 0 to 2 are globes, 3 and 4
        // banners, and 5 is a globe again. draw() works by the same rule, so change both together.
        const long cycle = config_.globe_revolutions + config_.banner_revolutions;
        // Taken before the count goes up below, which makes the first revolution number 0.
        revolution_.number = static_cast<long>(revolutions_[0] + revolutions_[1]);
        revolution_.banner = revolution_.number % cycle >= config_.globe_revolutions;
        revolution_.slots = revolution_.banner ? banner_columns : globe_columns;
        ++revolutions_[revolution_.banner ? 1 : 0];
        if (capture_ != nullptr) {
            capture_->revolution(picture_name(revolution_.banner));
        }
    }

    // The four checks are independent and each reports at most one fault, so a bad slot can give
    // up to four.
    void check_slot(const ColumnSlot& slot)
    {
        const Revolution& r = revolution_;
        const int c = column_;
        const std::uint32_t pins_used = pins_.led_mask | pins_.motor_mask;
        // Every LED and motor pin must be an output; other pins are ignored. The message names
        // just the pins that are not.
        if ((slot.outputs & pins_used) != pins_used) {
            report_.fault(r, c, slot.outputs & pins_used, pins_used,
                          "pins 0x%08x are not outputs all through the slot (DIR, DIRSET, PIN_CNF)",
                          unsigned{pins_used & ~slot.outputs});
        }
        check_leds(slot);
        check_motor(slot);
        check_length(slot);
    }

    // Wants exactly one write in the slot, with the value the globe module gives for this column.
    // No write is a fault even if the LEDs already show the right value, and several writes are
    // one even if the last is right, as the band would show the values in between.
    void check_leds(const ColumnSlot& slot)
    {
        const int value = revolution_.banner ? led_write(column_) : led_globe(column_);
        // The table functions return an int, of which only the band's low bits count.
        const std::uint32_t expected = static_cast<std::uint32_t>(value) & band_mask;
        const std::uint32_t seen = pins_.leds(slot.port);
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

    // Follows the motor through the trace: a step falls on every slots_per_step-th column, and
    // between steps the last level must hold. With 20 steps a revolution that is columns 0, 10, 20
    // of a globe and 0, 5, 10 of a banner.
    void check_motor(const ColumnSlot& slot)
    {
        const int slots_per_step = revolution_.slots / config_.motor_steps_per_revolution;
        const bool steps_here = column_ % slots_per_step == 0;
        if (steps_here) {
            // The step count runs on across revolutions and pictures and is never reset. The level
            // looked up repeats after 16 steps, so step 17 is compared with motor(1), though the
            // message names the full count.
            motor_level_ = static_cast<std::uint32_t>(motor(static_cast<int>(motor_step_ % 16)));
            ++motor_step_;
        }
        const std::uint32_t seen = pins_.motor(slot.port);
        // The count has already moved past the current step, hence the 1 taken off in the message.
        // It cannot be 0 here, because column 0 always steps.
        if (seen != motor_level_) {
            report_.fault(revolution_, column_, seen, motor_level_,
                          "motor level %u, expected motor(%lu) = %u%s", unsigned{seen},
                          motor_step_ - 1, unsigned{motor_level_}, steps_here ? "" : " held");
        }
    }

    // Compares the slot's length with the one the rate calls for. At 10 revolutions a second, 200
    // globe columns make 2000 slots a second, so 500 us or 8000 clock ticks each.
    void check_length(const ColumnSlot& slot)
    {
        const SlotLength length = slot_length(slot.timer);
        // 16 MHz / (revolutions a second x slots a revolution), in clock ticks.
        const std::uint64_t slots_per_second =
            std::uint64_t(config_.revolutions_per_second) * std::uint64_t(revolution_.slots);
        const double expected_us = 1e6 / static_cast<double>(slots_per_second);
        if (length.never != nullptr) {
            report_.fault(revolution_, column_, 0, 0, "%s; a slot lasts %g us", length.never,
                          expected_us);
            // Without a length there is nothing to compare, and periods_ keeps what it had.
            return;
        }
        // Only the first slot of a revolution is kept for the summary, and each later revolution
        // of the same picture replaces it.
        if (column_ == 0) {
            periods_[revolution_.banner ? 1 : 0] = length;
        }
        // Multiplied out rather than divided, so the test is exact and has no tolerance: 8000 x
        // 2000 is 16000000, while 8001 clock ticks would be a fault.
        if (length.clock_ticks * slots_per_second != 16000000) {
            report_.fault(
                revolution_, column_, static_cast<std::uint32_t>(length.ticks),
                static_cast<std::uint32_t>(16000000 / slots_per_second >> slot.timer.prescaler),
                "the slot lasts %g us (%llu ticks of %.0f Hz%s), expected %g us",
                static_cast<double>(length.clock_ticks) / 16,
                static_cast<unsigned long long>(length.ticks), length.hz,
                (slot.timer.shorts & 1) != 0 ? "" : ", no compare-clear shortcut", expected_us);
        }
    }

    // Belongs to the caller; pins_ refers to the same object.
    const DisplayConfig& config_;
    const Pins pins_;
    Report report_;
    CaptureWriter* capture_;
    Revolution revolution_;
    // The column the next slot will be checked as; 0 between revolutions.
    int column_ = 0;
    unsigned long slots_ = 0;
    unsigned long revolutions_[2] = {0, 0}; // the globe's and the banner's, begun
    // Steps begun so far, which is also the number of the next one. motor_level_ is the level of
    // the last step begun, held until the next.
    unsigned long motor_step_ = 0;
    std::uint32_t motor_level_ = 0;
    SlotLength periods_[2]; // of the first slot of the last revolution of each picture
};

void show_usage()
{
    std::puts(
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
        "\n"
        "Exit status: 0 all as the tables say, 1 a fault (each printed), 2 an image or trace\n"
        "that cannot be read, or bad arguments.");
}

// The texts point into argv and are not copied. The -1 also tells main() to check the trace
// instead of drawing it.
struct Options {
    const char* trace_file = nullptr;
    const char* image_file = nullptr;
    const char* capture_file = nullptr;
    long draw_revolution = -1; // none
    DrawingStyle style = DrawingStyle::half_blocks;
    bool help = false;
};

// The value after option argv[i], or null with the reason on standard error.
const char* option_value(int argc, char** argv, int& i, const char* what)
{
    if (i + 1 >= argc) {
        std::fprintf(stderr, "display_watch: %s takes %s\n", argv[i], what);
        return nullptr;
    }
    // Moves the caller's index on to the value, so that the loop in parse_arguments() does not
    // take it for an argument of its own. The value is taken as it stands, even if it begins with
    // a dash.
    return argv[++i];
}

// Takes the option argv[i], and its value if it has one; false, with the reason on standard
// error, for one that is unknown or lacks its value.
bool parse_option(int argc, char** argv, int& i, Options& options)
{
    const char* argument = argv[i];
    if (std::strcmp(argument, "--help") == 0) {
        options.help = true;
    } else if (std::strcmp(argument, "--ascii") == 0) {
        options.style = DrawingStyle::ascii;
    } else if (std::strcmp(argument, "--image") == 0) {
        options.image_file = option_value(argc, argv, i, "the firmware image");
        return options.image_file != nullptr;
    } else if (std::strcmp(argument, "--capture") == 0) {
        options.capture_file = option_value(argc, argv, i, "a file to write");
        return options.capture_file != nullptr;
    } else if (std::strcmp(argument, "--draw") == 0) {
        const char* value = option_value(argc, argv, i, "a revolution, 0 or more");
        if (value == nullptr) {
            return false;
        }
        char* end = nullptr;
        // strtol() sets errno on overflow but does not clear it on success, so an old value could
        // be mistaken for an error.
        errno = 0;
        options.draw_revolution = std::strtol(value, &end, 10);
        // strtol() would accept leading spaces, a sign or an empty text; asking for a digit first
        // refuses " 5", "+5", "-1" and "". The end test refuses "5x", and ERANGE a number too
        // large for a long.
        if (*value < '0' || *value > '9' || *end != '\0' || errno == ERANGE) {
            std::fprintf(stderr, "display_watch: --draw takes a revolution, 0 or more, not '%s'\n",
                         value);
            return false;
        }
    } else {
        std::fprintf(stderr, "display_watch: unexpected argument '%s' (try --help)\n", argument);
        return false;
    }
    return true;
}

// False, with the reason on standard error, for arguments that make no sense.
bool parse_arguments(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        // The first argument without a dash is the trace. A second one falls through to
        // parse_option(), which refuses it as unexpected.
        if (options.trace_file == nullptr && argv[i][0] != '-') {
            options.trace_file = argv[i];
        } else if (!parse_option(argc, argv, i, options)) {
            return false;
        }
    }
    // Looked at only after the whole line is parsed, so --help excuses missing files but not an
    // unknown option.
    if (options.help) {
        return true;
    }
    if (options.trace_file == nullptr || options.image_file == nullptr) {
        std::fprintf(stderr, "display_watch: give the firmware image (--image) and the trace "
                             "file (try --help)\n");
        return false;
    }
    if (options.capture_file != nullptr && options.draw_revolution >= 0) {
        std::fprintf(stderr, "display_watch: --capture and --draw do not go together\n");
        return false;
    }
    return true;
}

// Lets a unique_ptr close the trace on every way out of main(). The pointer does not call it for
// null, so a failed fopen() never reaches fclose().
struct FileCloser {
    void operator()(std::FILE* file) const
    {
        std::fclose(file);
    }
};

// Draws revolution R as the trace showed it; status 2 when the trace has no such revolution.
int draw(std::FILE* in, const Options& options, const DisplayConfig& config)
{
    // Draws without checking: slots are only counted to find the wanted revolution, by the same
    // cycle rule as Checker::start_revolution().
    const Pins pins(config);
    const long cycle = config.globe_revolutions + config.banner_revolutions;
    long revolution = 0;
    int column = 0;
    int slots = globe_columns;
    std::vector<std::uint32_t> columns;
    const std::string error = read_gpio_trace(in, [&](const ColumnSlot& slot) {
        if (column == 0) {
            // Set at the first column of each revolution. Reading ends with the wanted one, so
            // afterwards `slots` is still its width, which the drawing needs.
            slots = revolution % cycle >= config.globe_revolutions ? banner_columns : globe_columns;
        }
        if (revolution == options.draw_revolution) {
            columns.push_back(pins.leds(slot.port));
        }
        if (++column == slots) {
            column = 0;
            ++revolution;
        }
        // Turns false once the wanted revolution is complete, so the rest of a long trace need not
        // be read.
        return revolution <= options.draw_revolution;
    });
    if (!error.empty()) {
        std::fprintf(stderr, "display_watch: %s: %s\n", options.trace_file, error.c_str());
        return 2;
    }
    // The last revolution seen depends on where the trace stopped. After three whole ones
    // `revolution` is 3 and `column` 0, so the range is 0 to 2; a trace ending inside the fourth
    // gives 0 to 3.
    if (columns.empty()) {
        std::fprintf(stderr, "display_watch: %s has revolutions 0 to %ld, not %ld\n",
                     options.trace_file, revolution - (column == 0 ? 1 : 0),
                     options.draw_revolution);
        return 2;
    }
    // A partly recorded revolution is still drawn and still gives status 0; the warning goes to
    // standard error, apart from the picture.
    if (columns.size() < static_cast<std::size_t>(slots)) {
        std::fprintf(stderr,
                     "display_watch: %s ends after %zu of the %d slots of revolution %ld; the "
                     "rest is drawn dark\n",
                     options.trace_file, columns.size(), slots, options.draw_revolution);
    }
    // Bit 0 of a column is the top row, as Pins::leds() gives it. Columns the trace did not reach
    // count as dark and are not read from the vector.
    draw_bitmap(options.style, band_rows, slots, [&](int row, int c) {
        const std::size_t index = static_cast<std::size_t>(c);
        return index < columns.size() && (columns[index] >> row & 1) != 0;
    });
    return 0;
}

// Returns the exit status: 0 without faults, 1 with some, 2 when the trace cannot be read or the
// capture cannot be written.
int check(std::FILE* in, const Options& options, const DisplayConfig& config)
{
    // Declared before the checker, which keeps a plain pointer to it, so that it is destroyed
    // after it. Without --capture it stays null and the checker skips it.
    std::unique_ptr<CaptureWriter> capture;
    if (options.capture_file != nullptr) {
        capture = std::make_unique<CaptureWriter>(options.capture_file, config);
        if (!capture->problem().empty()) {
            std::fprintf(stderr, "display_watch: %s\n", capture->problem().c_str());
            return 2;
        }
    }
    Checker checker(config, capture.get());
    const std::string error = read_gpio_trace(in, [&](const ColumnSlot& slot) {
        checker.slot(slot);
        return true;
    });
    if (!error.empty()) {
        std::fprintf(stderr, "display_watch: %s: %s\n", options.trace_file, error.c_str());
        return 2; // the capture, unfinished, is dropped
    }
    // Must come before the capture's own finish(), since it may still add the fault of a trace
    // that was cut off.
    const long faults = checker.finish();
    if (capture != nullptr && !capture->finish()) {
        std::fprintf(stderr, "display_watch: %s\n", capture->problem().c_str());
        return 2;
    }
    return faults == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse_arguments(argc, argv, options)) {
        return 2;
    }
    // Stays 0 for --help, which needs neither an image nor a trace.
    int status = 0;
    if (options.help) {
        show_usage();
    } else {
        DisplayConfig config;
        // The record is read before the trace is opened, because both draw() and check() need its
        // pins and rates to make sense of a slot.
        const std::string problem = read_display_record(options.image_file, config);
        if (!problem.empty()) {
            std::fprintf(stderr, "display_watch: %s\n", problem.c_str());
            return 2;
        }
        const std::unique_ptr<std::FILE, FileCloser> in(std::fopen(options.trace_file, "r"));
        if (in == nullptr) {
            std::fprintf(stderr, "display_watch: cannot read %s: %s\n", options.trace_file,
                         std::strerror(errno));
            return 2;
        }
        status = options.draw_revolution >= 0 ? draw(in.get(), options, config)
                                              : check(in.get(), options, config);
    }
    // Output is buffered, so a full disk may show only at this flush. Status 2 then replaces the
    // result, so that a report that was lost does not pass for a good run.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::perror("display_watch: cannot write the report");
        return 2;
    }
    return status;
}
