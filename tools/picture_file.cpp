// SPDX-License-Identifier: MIT

#include "picture_file.h"

#include <cstddef>
#include <cstdio>

namespace {

std::string at(std::size_t line, std::size_t column)
{
    return std::to_string(line) + ":" + std::to_string(column) + ": ";
}

// The character as a message shows it: printable ones quoted, others by their code.
std::string shown(char c)
{
    const auto code = static_cast<unsigned char>(c);
    if (code >= 0x20 && code < 0x7f) {
        return std::string("'") + c + "'";
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02x", code);
    return std::string("the byte ") + hex;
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
        for (std::size_t column = 0; column < line.size() && column < columns; ++column) {
            if (line[column] != '#' && line[column] != '.') {
                problem = at(number, column + 1) + shown(line[column]) +
                          " is not an LED: '#' draws a lit one and '.' an unlit one";
                return false;
            }
        }
        if (line.size() != columns) {
            problem = at(number, (line.size() < columns ? line.size() : columns) + 1) +
                      "the line has " + std::to_string(line.size()) + " characters; the " + name +
                      "'s lines have " + std::to_string(columns);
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
