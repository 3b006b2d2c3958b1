// SPDX-License-Identifier: MIT

#include "display_record_reader.h"

#include "display_record.h"
#include "globe.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

// Puts together a little-endian 32-bit word, highest byte first: bytes 78 56 34 12 give
// 0x12345678. There is no bounds check, so the caller must know that bytes at to at + 3 exist.
std::uint32_t word_at(const std::vector<char>& bytes, std::size_t at)
{
    std::uint32_t word = 0;
    for (std::size_t i = 4; i-- > 0;) {
        // The cast keeps a byte of 0x80 or more from being sign-extended, which would set all the
        // bits above it.
        word = word << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return word;
}

unsigned half_at(const std::vector<char>& bytes, std::size_t at)
{
    return static_cast<unsigned char>(bytes[at]) |
           static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8;
}

// Reads `size` bytes at `offset` of the file; false when it is shorter.
bool read_at(std::ifstream& in, std::uint64_t offset, std::size_t size, std::vector<char>& bytes)
{
    // The buffer has its full size even after a failed read, with zeros where the file gave
    // nothing.
    bytes.assign(size, 0);
    // A short read leaves the stream failed, and seekg() does nothing on a failed stream. Without
    // the clear, one bad section name would make every later read fail.
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    return static_cast<std::size_t>(in.gcount()) == size;
}

// The contents of the section named `name`, or why there are none.
std::string find_section(std::ifstream& in, const char* name, std::vector<char>& contents)
{
    std::vector<char> header;
    const char elf_magic[4] = {0x7f, 'E', 'L', 'F'};
    // 52 bytes are the whole ELF32 header, so the fixed offsets read from it below stay inside the
    // buffer.
    if (!read_at(in, 0, 52, header) || std::memcmp(header.data(), elf_magic, 4) != 0) {
        return "not an ELF image";
    }
    if (header[4] != 1 || header[5] != 1) { // ELFCLASS32, ELFDATA2LSB
        return "not a 32-bit little-endian ELF image, as for an Arm Cortex-M";
    }
    const std::uint32_t sections_at = word_at(header, 32);
    const unsigned section_size = half_at(header, 46);
    const unsigned sections = half_at(header, 48);
    const unsigned names_index = half_at(header, 50);
    const std::size_t name_limit = 64;
    std::vector<char> table;
    // 40 bytes are the least that hold the section header fields used here; larger entries are
    // stepped over by section_size. The index test also refuses a table of no sections.
    if (section_size < 40 || names_index >= sections ||
        !read_at(in, sections_at, std::size_t{section_size} * sections, table)) {
        return "an ELF image without a readable section table";
    }
    const std::size_t names_header = std::size_t{names_index} * section_size;
    const std::uint32_t names_at = word_at(table, names_header + 16);
    const std::uint32_t names_size = word_at(table, names_header + 20);
    for (unsigned s = 0; s < sections; ++s) {
        const std::size_t at = std::size_t{s} * section_size;
        const std::uint32_t name_offset = word_at(table, at);
        std::vector<char> section_name;
        if (name_offset >= names_size) {
            continue;
        }
        // Reads no further than the end of the name table: with 100 bytes of names and offset 90,
        // 10 bytes. The zero appended below ends a name that was cut short, so strcmp() stays
        // inside the buffer.
        const std::size_t length =
            std::min<std::size_t>(name_limit, std::size_t{names_size} - name_offset);
        if (!read_at(in, std::uint64_t{names_at} + name_offset, length, section_name)) {
            continue;
        }
        section_name.push_back(0);
        if (std::strcmp(section_name.data(), name) != 0) {
            continue;
        }
        const std::uint32_t size = word_at(table, at + 20);
        // The size is tested first, so a damaged header cannot ask for a large buffer. The first
        // section of the right name decides; a later one is not tried.
        if (size > 4 * 1024 || !read_at(in, word_at(table, at + 16), size, contents)) {
            return std::string("its section ") + name + " cannot be read";
        }
        return "";
    }
    return std::string("no display record (no section ") + name +
           "): build it with the display example's display_record.c";
}

// Why the record's values cannot be a firmware's, or an empty text.
std::string check_values(const DisplayConfig& c)
{
    const auto within = [](int value, int least, int most) {
        return value >= least && value <= most;
    };
    // Tested first because the pin ranges below are computed from it.
    if (!within(c.port_pins, 1, 32)) {
        return "a port of " + std::to_string(c.port_pins) + " pins";
    }
    // The highest first pin leaves room for the whole band: 16 rows on a port of 32 pins can start
    // at pin 16 at the latest. On a port with fewer pins than rows the upper limit is negative and
    // nothing passes.
    if (!within(c.first_led_pin, 0, c.port_pins - band_rows)) {
        return "LEDs from pin " + std::to_string(c.first_led_pin) + ", past the port's pins";
    }
    if (!within(c.motor_pins, 3, 32) || !within(c.first_motor_pin, 0, c.port_pins - c.motor_pins)) {
        return "motor pins " + std::to_string(c.first_motor_pin) + " and on, past the port's pins";
    }
    // Two runs of pins overlap when each starts before the other ends. Four motor pins from 12 end
    // before LEDs from 16. This also refuses 32 motor pins, so the mask shift in display_watch
    // stays below the width of the word.
    if (c.first_motor_pin + c.motor_pins > c.first_led_pin &&
        c.first_led_pin + band_rows > c.first_motor_pin) {
        return "motor pins that overlap the LED pins";
    }
    // The steps are known to be at least 1 before they divide. Both pictures must split evenly
    // into steps: 20 steps give 10 globe columns or 5 banner columns each.
    if (!within(c.revolutions_per_second, 1, 1000) || !within(c.globe_revolutions, 1, 1 << 30) ||
        !within(c.banner_revolutions, 1, 1 << 30) || !within(c.timer_prescaler, 0, 9) ||
        !within(c.motor_steps_per_revolution, 1, banner_columns) ||
        globe_columns % c.motor_steps_per_revolution != 0 ||
        banner_columns % c.motor_steps_per_revolution != 0) {
        return "rates or revolutions out of their range";
    }
    return "";
}

} // namespace

// Returns an empty text on success. A failure before the values are read leaves `config` alone,
// but one from check_values() leaves the refused values in it, so use it only after an empty
// result.
std::string read_display_record(const char* file, DisplayConfig& config)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::string("cannot read the image ") + file;
    }
    std::vector<char> record;
    std::string problem = find_section(in, DISPLAY_RECORD_SECTION, record);
    // The size test must come first, since word_at() would read past a shorter record. It also
    // covers the version word read below.
    if (problem.empty() && (record.size() < 8 || word_at(record, 0) != DISPLAY_RECORD_MAGIC)) {
        problem = std::string("its section ") + DISPLAY_RECORD_SECTION + " is not a display record";
    }
    if (problem.empty() && (word_at(record, 4) != DISPLAY_RECORD_VERSION ||
                            record.size() < 4 * std::size_t{display_record_words})) {
        problem = "a display record of version " + std::to_string(word_at(record, 4)) +
                  "; this display_watch reads version " + std::to_string(DISPLAY_RECORD_VERSION);
    }
    if (!problem.empty()) {
        return std::string(file) + ": " + problem;
    }
    const auto value = [&](display_record_word word) {
        const std::uint32_t v = word_at(record, 4 * std::size_t{word});
        // A word too large for an int becomes -1, which every range in check_values() refuses.
        return v > 0x7fffffff ? -1 : static_cast<int>(v);
    };
    config.port_pins = value(display_record_port_pins);
    config.first_led_pin = value(display_record_first_led_pin);
    // Any nonzero word means active low; check_values() does not look at this one.
    config.leds_active_low = value(display_record_leds_active_low) != 0;
    config.first_motor_pin = value(display_record_first_motor_pin);
    config.motor_pins = value(display_record_motor_pins);
    config.revolutions_per_second = value(display_record_revolutions_per_second);
    config.motor_steps_per_revolution = value(display_record_motor_steps_per_revolution);
    config.globe_revolutions = value(display_record_globe_revolutions);
    config.banner_revolutions = value(display_record_banner_revolutions);
    config.timer_prescaler = value(display_record_timer_prescaler);
    problem = check_values(config);
    return problem.empty() ? "" : std::string(file) + ": its display record gives " + problem;
}
