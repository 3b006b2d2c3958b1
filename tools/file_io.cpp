// SPDX-License-Identifier: MIT

#include "file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Turns control characters into visible escapes, so that a name cannot break a message's line or
// send codes to the terminal: the byte 0x1b becomes \x1b. Bytes from 0x80 up pass unchanged, which
// keeps UTF-8 names readable.
std::string shown_path(const std::string& path)
{
    std::string shown;
    for (const char c : path) {
        // Plain char may be signed; without the cast a byte such as 0xc3 would be negative, fall
        // below 0x20 and be escaped.
        const auto code = static_cast<unsigned char>(c);
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (code < 0x20 || code == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", code);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    return shown;
}

Problem cannot(const std::string& what, const std::string& path)
{
    // Saved first, because building the text below may change errno. Call this before anything
    // else can overwrite the failed call's errno.
    const int error = errno;
    Problem problem;
    problem.text = "cannot " + what + " " + shown_path(path) + ": " + std::strerror(error);
    return problem;
}

// Callers ask only once S_ISREG has said no; the last answer is for kinds that none of the tests
// match.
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

// Reads from the descriptor's current position to its end and leaves closing it to the caller. A
// file of exactly limit bytes is accepted. After a failure, text may hold the part read so far.
std::optional<Problem> read_bounded(int fd, const std::string& path, std::size_t limit,
                                    std::string& text)
{
    text.clear();
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return cannot("read", path);
    }
    Problem refused;
    // A device or FIFO could block or never end, and its size says nothing about what it would
    // give.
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
        // The size seen by fstat can be out of date if the file is still being written. With a
        // limit of 10000 and 8192 bytes read, a further 2000 are refused before they are added.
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
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, so read_bounded
    // gets to refuse it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return cannot("read", path);
    }
    std::optional<Problem> problem = read_bounded(fd, path, limit, text);
    ::close(fd);
    return problem;
}

// Repeats until all is written, since one write may take only part: of 10 bytes with 4 written,
// the next call starts at byte 4 with 6 left. On false, errno holds the reason.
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
        at += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// Takes over the descriptor and closes it on every path, so callers must not close it again. The
// first failure is the one reported, with its errno read before close can change it.
std::optional<Problem> write_sync_close(int fd, const std::string& text, const std::string& what,
                                        const std::string& path)
{
    std::optional<Problem> problem;
    if (!write_all(fd, text) || ::fsync(fd) != 0) {
        problem = cannot(what, path);
    }
    // A failed close can be a failed write that the file system reported late.
    if (::close(fd) != 0 && !problem) {
        problem = cannot(what, path);
    }
    return problem;
}
