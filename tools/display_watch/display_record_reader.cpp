// SPDX-License-Identifier: MIT

#include "display_record_reader.h"

#include "display_record.h"
#include "file_io.h"
#include "globe.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <elf.h>
#include <endian.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The image's records are little-endian, whatever the host's order; these turn a field of
// <elf.h>'s records, copied out of the image as it is, into the host's order.
std::uint16_t host_order(std::uint16_t little_endian)
{
    return le16toh(little_endian);
}

// The overload is picked by the field's width, so a 16-bit count and a 32-bit offset each get the
// right conversion without a cast at the call.
std::uint32_t host_order(std::uint32_t little_endian)
{
    return le32toh(little_endian);
}

// The record's 32-bit little-endian word at byte `at`.
std::uint32_t little_endian_word(const std::vector<char>& bytes, std::size_t at)
{
    std::uint32_t word = 0;
    // Copied rather than read through a cast pointer, as the bytes need not be aligned for a word.
    // The caller must have checked that four bytes exist at `at`.
    std::memcpy(&word, bytes.data() + at, sizeof word);
    return host_order(word);
}

// The image, open for reading: every read is checked against its size first, so that a header
// that lies about its tables cannot make the reader allocate more than the file holds.
class Image {
  public:
    explicit Image(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        struct stat status {};
        // If fstat fails the size stays 0, and read_at() then refuses every read of one byte or
        // more.
        if (fd_ >= 0 && ::fstat(fd_, &status) == 0) {
            size_ = static_cast<std::uint64_t>(status.st_size);
        }
    }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    Image(Image&&) = delete;
    Image& operator=(Image&&) = delete;
    ~Image()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    bool is_open() const
    {
        return fd_ >= 0;
    }

    // Reads `size` bytes at `offset`; false when the file is shorter or the read fails.
    bool read_at(std::uint64_t offset, std::size_t size, std::vector<char>& bytes) const
    {
        // The offset is tested first so that the subtraction cannot wrap, and no sum is formed
        // that could overflow. In a file of 100 bytes, 20 bytes at offset 90 are refused because
        // 20 is more than the 10 left.
        if (offset > size_ || size > size_ - offset) {
            return false;
        }
        bytes.assign(size, 0);
        std::size_t done = 0;
        // pread may give fewer bytes than asked, so the loop goes on from where it stopped. A
        // signal is no failure and is retried; a return of 0 means that the file has shrunk since
        // its size was taken.
        while (done < size) {
            const ssize_t got =
                ::pread(fd_, bytes.data() + done, size - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(got);
        }
        return true;
    }

    // One of <elf.h>'s records at `offset`, as the image holds it.
    template <typename Record> bool read_record(std::uint64_t offset, Record& record) const
    {
        std::vector<char> bytes;
        if (!read_at(offset, sizeof record, bytes)) {
            return false;
        }
        std::memcpy(&record, bytes.data(), sizeof record);
        return true;
    }

  private:
    int fd_;
    std::uint64_t size_ = 0;
};

// The contents of the section named `name`, or why there are none.
std::optional<Problem> find_section(const Image& image, const char* name,
                                    std::vector<char>& contents)
{
    // The search goes from the file header to the section table, from there to the table of names,
    // and then through the sections until a name matches. Every number taken from the image passes
    // through read_at()'s range check before it is relied on.
    Elf32_Ehdr header{};
    if (!image.read_record(0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        return problem_of("not an ELF image");
    }
    if (header.e_ident[EI_CLASS] != ELFCLASS32 || header.e_ident[EI_DATA] != ELFDATA2LSB) {
        return problem_of("not a 32-bit little-endian ELF image, as for an Arm Cortex-M");
    }
    const std::uint32_t sections_at = host_order(header.e_shoff);
    const unsigned section_size = host_order(header.e_shentsize);
    const unsigned sections = host_order(header.e_shnum);
    const unsigned names_index = host_order(header.e_shstrndx);
    // The position is worked out in 64 bits: a 32-bit sum of the table's offset and index times
    // entry size could wrap round to a place inside the file and read a wrong entry.
    const auto section = [&](unsigned index, Elf32_Shdr& found) {
        return image.read_record(std::uint64_t{sections_at} + std::uint64_t{index} * section_size,
                                 found);
    };
    Elf32_Shdr names{};
    // Entries larger than Elf32_Shdr are accepted, since the stride comes from the header; smaller
    // ones would make each read run into the next entry. The index test also covers an image with
    // no sections, where 0 >= 0 holds.
    if (section_size < sizeof(Elf32_Shdr) || names_index >= sections ||
        !section(names_index, names)) {
        return problem_of("an ELF image without a readable section table");
    }
    const std::uint32_t names_at = host_order(names.sh_offset);
    const std::uint32_t names_size = host_order(names.sh_size);
    // The most bytes read of a name. Longer names are cut there, so the name searched for must be
    // shorter than this.
    const std::size_t name_limit = 64;
    for (unsigned s = 0; s < sections; ++s) {
        Elf32_Shdr candidate{};
        if (!section(s, candidate)) {
            return problem_of("an ELF image without a readable section table");
        }
        const std::uint32_t name_offset = host_order(candidate.sh_name);
        std::vector<char> section_name;
        // A section with a bad name is passed over instead of failing the search, as the section
        // wanted may still follow.
        if (name_offset >= names_size) {
            continue;
        }
        // Stops at the end of the name table: with a table of 100 bytes and a name at 90, 10 bytes
        // are read.
        const std::size_t length =
            std::min<std::size_t>(name_limit, std::size_t{names_size} - name_offset);
        if (!image.read_at(std::uint64_t{names_at} + name_offset, length, section_name)) {
            continue;
        }
        // Names lie one after another, each ended by a zero byte, so the bytes read may hold
        // several and strcmp looks at the first. The added zero ends a name that was cut or runs
        // to the end of the table.
        section_name.push_back(0);
        if (std::strcmp(section_name.data(), name) != 0) {
            continue;
        }
        const std::uint32_t size = host_order(candidate.sh_size);
        // The limit is tested before the read, so a huge size in the header is refused without
        // allocating for it.
        if (size > 4 * 1024 || !image.read_at(host_order(candidate.sh_offset), size, contents)) {
            return problem_of(std::string("its section ") + name + " cannot be read");
        }
        return std::nullopt;
    }
    return problem_of(std::string("no display record (no section ") + name +
                      "): build it with the display example's display_record.c");
}

// Why the record's values cannot be a firmware's.
std::optional<Problem> check_values(const DisplayConfig& c)
{
    const auto gives = [](const std::string& what) {
        return problem_of("its display record gives " + what);
    };
    const auto within = [](int value, int least, int most) {
        return value >= least && value <= most;
    };
    // The port's size comes first because the limits of the pin checks below are computed from it.
    if (!within(c.port_pins, 1, 32)) {
        return gives("a port of " + std::to_string(c.port_pins) + " pins");
    }
    // With 32 pins and 16 rows the first LED pin may be 0 to 16. A port smaller than the band
    // makes the upper limit negative, and then no pin passes.
    if (!within(c.first_led_pin, 0, c.port_pins - band_rows)) {
        return gives("LEDs from pin " + std::to_string(c.first_led_pin) + ", past the port's pins");
    }
    if (!within(c.motor_pins, 3, 32) || !within(c.first_motor_pin, 0, c.port_pins - c.motor_pins)) {
        return gives("motor pins " + std::to_string(c.first_motor_pin) +
                     " and on, past the port's pins");
    }
    // Two ranges overlap when each starts before the other ends. With LEDs on pins 0 to 15, three
    // motor pins from 14 are refused (17 > 0 and 16 > 14), while from 16 they pass, as 16 > 16 is
    // false.
    if (c.first_motor_pin + c.motor_pins > c.first_led_pin &&
        c.first_led_pin + band_rows > c.first_motor_pin) {
        return gives("motor pins that overlap the LED pins");
    }
    // Both pictures must divide into whole slots per motor step: with 200 and 100 columns, 20
    // steps give 10 and 5 slots, but 40 steps are refused, as 100 does not divide by 40. The lower
    // limits of 1 keep the remainders here and the divisions in the checker from dividing by zero.
    if (!within(c.revolutions_per_second, 1, 1000) || !within(c.globe_revolutions, 1, 1 << 30) ||
        !within(c.banner_revolutions, 1, 1 << 30) || !within(c.timer_prescaler, 0, 9) ||
        !within(c.motor_steps_per_revolution, 1, banner_columns) ||
        globe_columns % c.motor_steps_per_revolution != 0 ||
        banner_columns % c.motor_steps_per_revolution != 0) {
        return gives("rates or revolutions out of their range");
    }
    return std::nullopt;
}

} // namespace

Result<DisplayConfig> read_display_record(const std::string& file)
{
    const Image image(file);
    if (!image.is_open()) {
        return cannot("read the image", file);
    }
    std::vector<char> record;
    std::optional<Problem> problem = find_section(image, DISPLAY_RECORD_SECTION, record);
    // The length test must stand first, as it guards the reading of words 0 and 1 here and below.
    if (!problem && (record.size() < 8 || little_endian_word(record, 0) != DISPLAY_RECORD_MAGIC)) {
        problem = problem_of(std::string("its section ") + DISPLAY_RECORD_SECTION +
                             " is not a display record");
    }
    // The version is judged before the length, so that a record of another version is reported as
    // that and not as cut short.
    if (!problem && little_endian_word(record, 4) != DISPLAY_RECORD_VERSION) {
        problem = problem_of(
            "a display record of version " + std::to_string(little_endian_word(record, 4)) +
            "; this reader reads version " + std::to_string(DISPLAY_RECORD_VERSION));
    }
    // A record longer than its words is accepted and the rest ignored.
    if (!problem && record.size() < 4 * std::size_t{display_record_words}) {
        problem = problem_of("its display record is cut short: " + std::to_string(record.size()) +
                             " of its " + std::to_string(4 * display_record_words) + " bytes");
    }
    if (problem) {
        problem->path = shown_path(file);
        return *problem;
    }
    // An enumerator is the index of its word, so word 3 lies at byte 12. A value too large for an
    // int becomes -1, which check_values() refuses for every number; the polarity is just tested
    // against zero.
    const auto value = [&](display_record_word word) {
        const std::uint32_t v = little_endian_word(record, 4 * std::size_t{word});
        return v > 0x7fffffff ? -1 : static_cast<int>(v);
    };
    DisplayConfig config;
    config.port_pins = value(display_record_port_pins);
    config.first_led_pin = value(display_record_first_led_pin);
    config.leds_active_low = value(display_record_leds_active_low) != 0;
    config.first_motor_pin = value(display_record_first_motor_pin);
    config.motor_pins = value(display_record_motor_pins);
    config.revolutions_per_second = value(display_record_revolutions_per_second);
    config.motor_steps_per_revolution = value(display_record_motor_steps_per_revolution);
    config.globe_revolutions = value(display_record_globe_revolutions);
    config.banner_revolutions = value(display_record_banner_revolutions);
    config.timer_prescaler = value(display_record_timer_prescaler);
    if (std::optional<Problem> wrong = check_values(config)) {
        wrong->path = shown_path(file);
        return *wrong;
    }
    return config;
}
