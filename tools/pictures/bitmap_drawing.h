// SPDX-License-Identifier: MIT
//
// Draws LED bitmaps on standard output, for looking at the display's data in a terminal.
#ifndef BITMAP_DRAWING_H
#define BITMAP_DRAWING_H

#include <functional>

enum class DrawingStyle {
    half_blocks, // Unicode half blocks, two LED rows to a line, so the picture keeps its shape
    ascii,       // '#' lit and '.' unlit, one LED row to a line, for comparing and diffing
};

// Draws a bitmap `rows` high and `columns` wide, row 0 at the top and column 0 on the left, whose
// LED at (row, column) is lit when lit(row, column) is true. Every line is `columns` characters.
void draw_bitmap(DrawingStyle style, int rows, int columns,
                 const std::function<bool(int row, int column)>& lit);

#endif
