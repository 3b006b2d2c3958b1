// SPDX-License-Identifier: MIT
//
// Pictures of the display as text: one line a row of LEDs, '#' lit and '.' unlit, as
// `show_globe --ascii --view` draws them.
#ifndef PICTURE_FILE_H
#define PICTURE_FILE_H

#include "problem.h"

#include <optional>
#include <string>
#include <vector>

struct PictureShape {
    const char* name; // "banner", as said in messages
    int rows;
    int columns;
};

// Row 0 at the top; each row holds one character per column, '#' or '.'.
using Picture = std::vector<std::string>;

// Reads `text` as a picture of exactly the shape's rows and columns. A line is its LEDs and its
// end, "\n" or "\r\n"; the last line may lack its end. Anything else is a problem at its line and
// column, both counted from 1 and columns in characters: the problem's path is left empty for the
// caller to fill in. Every byte read is inside `text`, whatever it holds.
std::optional<Problem> parse_picture(const std::string& text, const PictureShape& shape,
                                     Picture& picture);

// The picture as parse_picture reads it and show_globe draws it: every line ended by "\n".
std::string picture_text(const Picture& picture);

#endif
