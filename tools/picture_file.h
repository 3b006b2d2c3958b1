// SPDX-License-Identifier: MIT
//
// Pictures of the display as text: one line a row of LEDs, '#' lit and '.' unlit, as
// `show_globe --ascii --view` draws them.
#ifndef PICTURE_FILE_H
#define PICTURE_FILE_H

#include <string>
#include <vector>

struct PictureShape {
    const char* name; // "banner", as said in messages
    int rows;
    int columns;
};

// Row 0 at the top; each row holds one character per column, '#' or '.'.
using Picture = std::vector<std::string>;

// Reads `text` as a picture of exactly the shape's rows and columns. Lines may end in "\n" or
// "\r\n", and the last one may lack its end. On failure, returns false and sets `problem` to
// "LINE:COLUMN: what is wrong", both counted from 1, ready to follow the file's name.
bool parse_picture(const std::string& text, const PictureShape& shape, Picture& picture,
                   std::string& problem);

// The picture as parse_picture reads it and show_globe draws it: every line ended by "\n".
std::string picture_text(const Picture& picture);

#endif
