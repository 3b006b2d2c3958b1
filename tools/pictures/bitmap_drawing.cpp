// SPDX-License-Identifier: MIT

#include "bitmap_drawing.h"

#include <cstdio>

namespace {

// Calls `lit` once per LED, row by row from the top; zero rows print nothing, and zero columns
// leave empty lines.
void draw_ascii(int rows, int columns, const std::function<bool(int, int)>& lit)
{
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            std::putchar(lit(row, column) ? '#' : '.');
        }
        std::putchar('\n');
    }
}

void draw_half_blocks(int rows, int columns, const std::function<bool(int, int)>& lit)
{
    // Indexed by (upper lit) + 2 * (lower lit).
    const char* const blocks[] = {" ", "\u2580", "\u2584", "\u2588"};
    for (int row = 0; row < rows; row += 2) {
        for (int column = 0; column < columns; ++column) {
            const bool upper = lit(row, column);
            // The bounds test comes first so that `lit` is never asked for a row past the bitmap:
            // with 7 rows, the last pass has row 6, and its lower half stays unlit.
            const bool lower = row + 1 < rows && lit(row + 1, column);
            // Upper unlit and lower lit gives 0 + 2, the lower half block.
            std::fputs(blocks[(upper ? 1 : 0) + (lower ? 2 : 0)], stdout);
        }
        std::putchar('\n');
    }
}

} // namespace

void draw_bitmap(DrawingStyle style, int rows, int columns,
                 const std::function<bool(int row, int column)>& lit)
{
    if (style == DrawingStyle::ascii) {
        draw_ascii(rows, columns, lit);
    } else {
        draw_half_blocks(rows, columns, lit);
    }
}
