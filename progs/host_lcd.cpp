// SPDX-License-Identifier: MIT

#include "host_lcd.h"

#include <cstdio>

int EE_lcd_putc(char c)
{
    // For 'a' it writes Door is 'a', 11 characters, and returns 11.
    return std::fprintf(stderr, "Door is '%c'", c);
}

int EE_lcd_goto(int x, int y)
{
    return std::fprintf(stderr, "I am in (X, Y) = (%d, %d)", x, y);
}
