// SPDX-License-Identifier: MIT

#include "picture_file.h"

#include "file_io.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <utility>

namespace {

// One character of a line: a UTF-8 sequence checked byte by byte, or a single byte that starts
// none (a stray continuation byte, a byte UTF-8 never uses, or a sequence cut short).
struct Character {
    std::size_t length = 1; // bytes
    std::uint32_t code_point = 0;
    bool valid = false;     // a whole, shortest-form UTF-8 sequence of a Unicode scalar value
    bool cut_short = false; // a lead byte that the next bytes, no continuations, do not finish
};

// What a UTF-8 lead byte starts: the sequence's length (0 for a byte that starts none) and the
// range its second byte must lie in, which rules out overlong forms, surrogates and code points
// past U+10FFFF.
struct Lead {
    std::size_t length = 0;
    unsigned low = 0x80;
    unsigned high = 0xbf;
};

Lead lead_of(unsigned lead)
{
    Lead found;
    if (lead >= 0xc2 && lead <= 0xdf) {
        found.length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        found.length = 3;
        found.low = lead == 0xe0 ? 0xa0 : found.low;
        found.high = lead == 0xed ? 0x9f : found.high;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        found.length = 4;
        found.low = lead == 0xf0 ? 0x90 : found.low;
        found.high = lead == 0xf4 ? 0x8f : found.high;
    }
    return found;
}

// The character at `at`, which is inside `line`. Every byte after the lead is checked, and none
// past the line's end is read.
Character character_at(const std::string& line, std::size_t at)
{
    Character found;
    const auto byte = static_cast<unsigned char>(line[at]);
    found.code_point = byte;
    if (byte < 0x80) {
        found.valid = true;
        return found;
    }
    const Lead lead = lead_of(byte);
    if (lead.length == 0) {
        return found;
    }
    std::uint32_t code_point = byte & (0x7fU >> lead.length);
    for (std::size_t i = 1; i < lead.length; ++i) {
        const unsigned next =
            at + i < line.size() ? static_cast<unsigned char>(line[at + i]) : 0x100U;
        if (next < 0x80 || next > 0xbf) {
            found.cut_short = true;
            return found;
        }
        if (i == 1 && (next < lead.low || next > lead.high)) {
            return found; // a continuation, but of no character
        }
        code_point = code_point << 6 | (next & 0x3fU);
    }
    found.length = lead.length;
    found.code_point = code_point;
    found.valid = true;
    return found;
}

// The character as a message shows it: printable ASCII quoted; other characters quoted, with
// their code point; bytes that are no UTF-8 character by their value.
std::string shown(const std::string& line, std::size_t at, const Character& character)
{
    char text[64];
    if (!character.valid) {
        std::snprintf(text, sizeof text, "the byte 0x%02x%s",
                      static_cast<unsigned>(character.code_point),
                      character.cut_short ? " (a UTF-8 sequence cut short)" : "");
        return text;
    }
    if (shown_by_code_point_only(character.code_point)) {
        if (character.code_point < 0x80) {
            std::snprintf(text, sizeof text, "the byte 0x%02x",
                          static_cast<unsigned>(character.code_point));
            return text;
        }
        std::snprintf(text, sizeof text, "the character U+%04X",
                      static_cast<unsigned>(character.code_point));
        return text;
    }
    if (character.code_point < 0x80) {
        return "'" + line.substr(at, 1) + "'";
    }
    std::snprintf(text, sizeof text, " (U+%04X)", static_cast<unsigned>(character.code_point));
    return "'" + line.substr(at, character.length) + "'" + text;
}

// Whether the text holds one of the blocks show_globe draws with unless told --ascii: U+2580
// (upper half), U+2584 (lower half) and U+2588 (full block).
bool drawn_in_blocks(const std::string& text)
{
    const char* const blocks[] = {"\u2580", "\u2584", "\u2588"};
    return std::any_of(std::begin(blocks), std::end(blocks),
                       [&](const char* block) { return text.find(block) != std::string::npos; });
}

Problem problem_at(std::size_t line, std::size_t column, std::string text)
{
    return {{}, static_cast<int>(line), static_cast<int>(column), std::move(text)};
}

// Checks line `number` of a picture: LEDs only, as many as the picture's columns.
std::optional<Problem> check_line(const std::string& text, const std::string& line,
                                  std::size_t number, const PictureShape& shape)
{
    std::size_t column = 0;
    for (std::size_t at = 0; at < line.size(); ++column) {
        if (line[at] == '#' || line[at] == '.') {
            ++at;
            continue;
        }
        const Character character = character_at(line, at);
        std::string what =
            shown(line, at, character) + " is not an LED: '#' draws a lit one and '.' an unlit one";
        if (drawn_in_blocks(text)) {
            what += " (this picture is drawn in half blocks: draw it to edit with show_globe "
                    "--ascii)";
        }
        return problem_at(number, column + 1, what);
    }
    const auto columns = static_cast<std::size_t>(shape.columns);
    if (column != columns) {
        return problem_at(number, (column < columns ? column : columns) + 1,
                          "the line has " + std::to_string(column) + " characters; the " +
                              shape.name + "'s lines have " + std::to_string(columns));
    }
    return std::nullopt;
}

} // namespace

std::optional<Problem> parse_picture(const std::string& text, const PictureShape& shape,
                                     Picture& picture)
{
    const auto rows = static_cast<std::size_t>(shape.rows);
    const std::string name = shape.name;
    picture.clear();
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t newline = text.find('\n', start);
        std::size_t end = newline == std::string::npos ? text.size() : newline;
        // A "\r" ends a line only before its "\n"; anywhere else it is a character of the line.
        if (newline != std::string::npos && end > start && text[end - 1] == '\r') {
            --end;
        }
        const std::string line = text.substr(start, end - start);
        start = newline == std::string::npos ? text.size() : newline + 1;

        const std::size_t number = picture.size() + 1;
        if (number > rows) {
            return problem_at(number, 1,
                              "the " + name + " has " + std::to_string(rows) +
                                  " lines, and this is line " + std::to_string(number));
        }
        if (std::optional<Problem> problem = check_line(text, line, number, shape)) {
            return problem;
        }
        picture.push_back(line);
    }
    if (picture.size() != rows) {
        return problem_at(picture.size() + 1, 1,
                          "the " + name + " ends after " + std::to_string(picture.size()) +
                              " lines; it has " + std::to_string(rows));
    }
    return std::nullopt;
}

std::string picture_text(const Picture& picture)
{
    std::string text;
    for (const std::string& row : picture) {
        text += row;
        text += '\n';
    }
    return text;
}
