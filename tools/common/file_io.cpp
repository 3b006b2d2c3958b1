// SPDX-License-Identifier: MIT

#include "file_io.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The range from 0x7f takes in DEL along with the C1 controls. shown_path handles newline, tab,
// the other C0 controls and DEL before it asks here, so those get their shorter escapes.
bool shown_by_code_point_only(std::uint32_t code_point)
{
    return code_point < 0x20 || (code_point >= 0x7f && code_point <= 0x9f) || code_point == 0xad ||
           code_point == 0x61c || code_point == 0x180e ||
           (code_point >= 0x200b && code_point <= 0x200f) ||
           (code_point >= 0x2028 && code_point <= 0x202e) ||
           (code_point >= 0x2060 && code_point <= 0x2069) || code_point == 0xfeff;
}

namespace {

// The length of the UTF-8 sequence that `byte` starts, and the bounds of its second byte that keep
// it in shortest form, below the surrogates and up to U+10FFFF; 0 when `byte` starts none.
std::size_t utf8_length(unsigned byte, unsigned& low, unsigned& high)
{
    low = 0x80;
    high = 0xbf;
    if (byte < 0x80) {
        return 1;
    }
    // 0xc0 and 0xc1 are left out because they could only start two-byte forms of code points below
    // 0x80; 0x80 to 0xbf are continuation bytes and start nothing.
    if (byte >= 0xc2 && byte <= 0xdf) {
        return 2;
    }
    if (byte >= 0xe0 && byte <= 0xef) {
        // After 0xe0 a second byte below 0xa0 would encode a code point under 0x800, which fits in
        // two bytes; after 0xed one above 0x9f would encode a surrogate.
        low = byte == 0xe0 ? 0xa0 : low;
        high = byte == 0xed ? 0x9f : high;
        return 3;
    }
    if (byte >= 0xf0 && byte <= 0xf4) {
        // After 0xf0 a second byte below 0x90 would encode a code point under 0x10000, which fits
        // in three bytes; after 0xf4 one above 0x8f would pass U+10FFFF.
        low = byte == 0xf0 ? 0x90 : low;
        high = byte == 0xf4 ? 0x8f : high;
        return 4;
    }
    return 0;
}

// The length of the whole, shortest-form UTF-8 sequence at `at` and its code point; 0 when the
// byte there starts none.
std::size_t utf8_at(const std::string& text, std::size_t at, std::uint32_t& code_point)
{
    const auto byte = static_cast<unsigned char>(text[at]);
    unsigned low = 0;
    unsigned high = 0;
    const std::size_t length = utf8_length(byte, low, high);
    if (length <= 1) {
        code_point = byte;
        return length;
    }
    // The mask keeps the payload bits of the first byte: 0x1f, 0x0f or 0x07 for lengths 2, 3 and
    // 4. The bytes e2 80 ae give 0x2, then 0x80, then 0x202e.
    code_point = byte & (0x7fU >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= text.size()) {
            return 0;
        }
        const auto next = static_cast<unsigned char>(text[at + i]);
        // Only the second byte has narrowed bounds; later ones may be any continuation byte.
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xbf)) {
            return 0;
        }
        code_point = code_point << 6 | (next & 0x3fU);
    }
    return length;
}

} // namespace

std::string shown_path(const std::string& path)
{
    std::string shown;
    for (std::size_t at = 0; at < path.size();) {
        std::uint32_t code_point = 0;
        const std::size_t length = utf8_at(path, at, code_point);
        char escaped[16];
        if (length == 0) {
            std::snprintf(escaped, sizeof escaped, "\\x%02x",
                          static_cast<unsigned>(static_cast<unsigned char>(path[at])));
            shown += escaped;
            // Just one byte is skipped, so the bytes after a broken start are examined afresh:
            // 0xe2 followed by "A" shows as "\xe2A".
            ++at;
            continue;
        }
        if (code_point == '\n') {
            shown += "\\n";
        } else if (code_point == '\t') {
            shown += "\\t";
        } else if (code_point < 0x20 || code_point == 0x7f) {
            std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(code_point));
            shown += escaped;
        } else if (shown_by_code_point_only(code_point)) {
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(code_point));
            shown += escaped;
        } else {
            shown.append(path, at, length);
        }
        at += length;
    }
    return shown;
}

Problem cannot(const std::string& what, const std::string& path)
{
    // errno is saved first, since building the text may allocate and change it. For the same
    // reason callers must come here before any other call that can set errno.
    const int error = errno;
    Problem problem;
    problem.text = "cannot " + what + " " + shown_path(path) + ": " + std::strerror(error);
    return problem;
}

const char* file_kind(mode_t mode)
{
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISLNK(mode)) {
        return "a symbolic link";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "not a regular file";
}

std::optional<Problem> read_bounded(int fd, const std::string& path, std::size_t limit,
                                    std::string& text)
{
    text.clear();
    struct stat status {};
    // The open descriptor is examined rather than the path, so the checks hold for the very file
    // that is read, even if the name now leads elsewhere.
    if (::fstat(fd, &status) != 0) {
        return cannot("read", path);
    }
    Problem refused;
    if (!S_ISREG(status.st_mode)) {
        refused.text = "cannot read " + shown_path(path) + ": it is " + file_kind(status.st_mode) +
                       ", not a regular file";
        return refused;
    }
    if (static_cast<std::size_t>(status.st_size) > limit) {
        refused.text = "cannot read " + shown_path(path) + ": it has " +
                       std::to_string(status.st_size) + " bytes, more than the " +
                       std::to_string(limit) + " it may have";
        return refused;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return cannot("read", path);
        }
        if (got == 0) {
            return std::nullopt;
        }
        // The size checked above can be out of date by now, so the limit is applied again to what
        // arrives: with a limit of 10 and 8 bytes held, 3 more are refused. On this and other late
        // failures `text` keeps the part already read.
        if (text.size() + static_cast<std::size_t>(got) > limit) {
            refused.text = "cannot read " + shown_path(path) + ": it grew past the " +
                           std::to_string(limit) + " bytes it may have";
            return refused;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

std::optional<Problem> read_bounded_file(const std::string& path, std::size_t limit,
                                         std::string& text)
{
    // O_NONBLOCK lets a FIFO open at once; read_bounded then refuses it by its kind.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return cannot("read", path);
    }
    std::optional<Problem> problem = read_bounded(fd, path, limit, text);
    ::close(fd);
    return problem;
}

// On false, errno holds the reason, which callers put into their message through cannot.
bool write_all(int fd, const std::string& text)
{
    const char* at = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (written == 0) {
                errno = EIO; // a write that writes nothing would be retried for ever
            }
            return false;
        }
        // After a short write the loop goes on from the first unwritten byte: 4 of 10 written
        // leaves 6.
        at += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

std::optional<Problem> write_sync_close(int fd, const std::string& text, const std::string& what,
                                        const std::string& path)
{
    std::optional<Problem> problem;
    // A failed write skips the fsync, so errno is still the write's when cannot reads it.
    if (!write_all(fd, text) || ::fsync(fd) != 0) {
        problem = cannot(what, path);
    }
    // A failed close can be a failed write that the file system reported late.
    if (::close(fd) != 0 && !problem) {
        // A close failure is reported only if nothing failed earlier; the first problem is the one
        // kept.
        problem = cannot(what, path);
    }
    return problem;
}
