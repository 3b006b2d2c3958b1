// SPDX-License-Identifier: MIT

#include "picture_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

namespace {

std::string at(std::size_t line, std::size_t column)
{
    return std::to_string(line) + ":" + std::to_string(column) + ": ";
}

// The length of the UTF-8 sequence at `at` and its code point; 0 if the bytes there are not one.
std::size_t utf8_at(const std::string& text, std::size_t at, unsigned long& code_point)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        code_point = lead & 0x1fU;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        code_point = lead & 0x0fU;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        code_point = lead & 0x07U;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xc0U) != 0x80) {
            return 0;
        }
        code_point = code_point << 6 | (next & 0x3fU);
    }
    return length;
}

// The character at `at` as a message shows it: printable ASCII quoted, other characters quoted
// with their code point, and bytes that are no UTF-8 character by their value. Half blocks, as
// show_globe draws without --ascii, get a hint.
std::string shown_character(const std::string& line, std::size_t at)
{
    const auto code = static_cast<unsigned char>(line[at]);
    char text[64];
    if (code >= 0x20 && code < 0x7f) {
        return std::string("'") + line[at] + "'";
    }
    unsigned long code_point = 0;
    const std::size_t length = code >= 0x80 ? utf8_at(line, at, code_point) : 0;
    if (length == 0) {
        std::snprintf(text, sizeof text, "the byte 0x%02x", code);
        return text;
    }
    std::snprintf(text, sizeof text, " (U+%04lX)", code_point);
    return "'" + line.substr(at, length) + "'" + text;
}

// Whether the text holds block elements, U+2580 to U+259F, in UTF-8: the half blocks and full
// block that show_globe draws with, unless told --ascii.
bool drawn_in_blocks(const std::string& text)
{
    for (std::size_t found = text.find("\xe2\x96"); found != std::string::npos;
         found = text.find("\xe2\x96", found + 1)) {
        const auto last =
            found + 2 < text.size() ? static_cast<unsigned char>(text[found + 2]) : 0U;
        if (last >= 0x80 && last <= 0x9f) {
            return true;
        }
    }
    return false;
}

// Characters, not bytes: a UTF-8 sequence counts once.
std::size_t characters(const std::string& line)
{
    return static_cast<std::size_t>(std::count_if(line.begin(), line.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xc0U) != 0x80;
    }));
}

// Checks line `number` of a picture: only LEDs, and the picture's columns.
bool check_line(const std::string& text, const std::string& line, std::size_t number,
                std::size_t columns, const std::string& name, std::string& problem)
{
    // Every LED is one byte, '#' or '.', so up to the first other byte bytes are columns.
    for (std::size_t column = 0; column < line.size() && column < columns; ++column) {
        if (line[column] != '#' && line[column] != '.') {
            problem = at(number, column + 1) + shown_character(line, column) +
                      " is not an LED: '#' draws a lit one and '.' an unlit one";
            if (drawn_in_blocks(text)) {
                problem += " (this picture is drawn in half blocks: draw it to edit with "
                           "show_globe --ascii)";
            }
            return false;
        }
    }
    const std::size_t length = characters(line);
    if (length != columns) {
        problem = at(number, (length < columns ? length : columns) + 1) + "the line has " +
                  std::to_string(length) + " characters; the " + name + "'s lines have " +
                  std::to_string(columns);
        return false;
    }
    return true;
}

} // namespace

bool parse_picture(const std::string& text, const PictureShape& shape, Picture& picture,
                   std::string& problem)
{
    const auto rows = static_cast<std::size_t>(shape.rows);
    const auto columns = static_cast<std::size_t>(shape.columns);
    const std::string name = shape.name;
    picture.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        end = end == std::string::npos ? text.size() : end;
        if (end > start && text[end - 1] == '\r') {
            --end;
        }
        const std::string line = text.substr(start, end - start);
        start = next;

        const std::size_t number = picture.size() + 1;
        if (number > rows) {
            problem = at(number, 1) + "the " + name + " has " + std::to_string(rows) +
                      " lines, and this is line " + std::to_string(number);
            return false;
        }
        if (!check_line(text, line, number, columns, name, problem)) {
            return false;
        }
        picture.push_back(line);
    }
    if (picture.size() != rows) {
        problem = at(picture.size() + 1, 1) + "the " + name + " ends after " +
                  std::to_string(picture.size()) + " lines; it has " + std::to_string(rows);
        return false;
    }
    return true;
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
