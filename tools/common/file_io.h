// SPDX-License-Identifier: MIT
//
// The small steps of the tools' file work, each reporting a Problem: reading a file of bounded
// size, writing a file in full and syncing it, and the messages ("cannot X PATH: why") that every
// file operation gives.
#ifndef FILE_IO_H
#define FILE_IO_H

#include "problem.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

// Whether a message shows this character by its code point alone, never as it is: C0 and C1
// controls, and those that reorder or hide the text around them (bidirectional overrides and
// isolates, zero-width characters, the soft hyphen).
bool shown_by_code_point_only(std::uint32_t code_point);

// The path as messages show it, so that a file name cannot write to the terminal or hide what it
// is: control characters escaped ("\n", "\x1b"), characters that reorder or hide text by their
// code point ("\u202e", "\u009b"), and bytes that are no UTF-8 by their value ("\xa1").
std::string shown_path(const std::string& path);

// "cannot WHAT PATH: " and the text of errno.
Problem cannot(const std::string& what, const std::string& path);

// "a folder", "a FIFO", ...: what a file that is not a regular file is, for messages.
const char* file_kind(mode_t mode);

// Reads the whole of the regular file open on `fd` (at most `limit` bytes) into `text`; `path`
// names it in messages. Anything but a regular file, or a larger one, is refused before reading.
// A read interrupted by a signal is retried. The descriptor stays open.
std::optional<Problem> read_bounded(int fd, const std::string& path, std::size_t limit,
                                    std::string& text);

// The same for a file named by a path, such as a picture the caller names. FIFOs are opened
// without waiting for a writer.
std::optional<Problem> read_bounded_file(const std::string& path, std::size_t limit,
                                         std::string& text);

// Writes all of `text` to `fd`, retrying after a signal and after a short write.
bool write_all(int fd, const std::string& text);

// Writes `text` to `fd`, syncs it and closes it; closed in every case. On failure the problem is
// "cannot WHAT PATH: why".
std::optional<Problem> write_sync_close(int fd, const std::string& text, const std::string& what,
                                        const std::string& path);

#endif
