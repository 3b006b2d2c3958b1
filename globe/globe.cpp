// SPDX-License-Identifier: MIT
//
// The display data of the LED globe and the three lookups over it.
//
// Every table entry but pin's is a column value: bit b lights row b of the band, bit 0 at the top.

#include "globe.h"
#include "globe_tables.h"

// <stdint.h>, not <cstdint>: it is what globe_tables.h declares the tables with, and the device's
// compiler has it without a C++ library. Its int32_t is the same type as std::int32_t.
#include <stdint.h>

// Motor pattern, one bit per step.
const int32_t pin[motor_steps] = {
    // clang-format off
    /*   0 */ 1, 0, 0, 1, 1, 1, 1, 0, 0, 0,
    /*  10 */ 1, 1, 0, 1, 0, 0,
    // clang-format on
};

// Upper half of the map, rows 0 to 15. Only bits 3 to 15 are lit, and bits 1 and 2 at column 149.
const int32_t globe1[globe_columns] = {
    // clang-format off
    /*   0 */     0,     0,     0,     0,   512,     0,     0,   896,   384,   896,
    /*  10 */   960,   960,   960,   960,   448,   448,   448,   448,   448,   448,
    /*  20 */   448,   448,   448,   448,   448,   960,   960,   960,  1984,  1984,
    /*  30 */  4032,  8160, 16352, 16352, 32736, 32736, 32736, 32736, 32704, 32704,
    /*  40 */ 65504, 65504, 65504, 65504, 32704, 16352, 16320, 48832, 48832, 48832,
    /*  50 */ 16064, 16064, 16064, 48832, 40640, 40512, 40768, 40736, 40864, 36768,
    /*  60 */  4016,  4016,  3888,  3632,  1584,  1648,  1264,  1264,   240,   504,
    /*  70 */   504,   504,   504,   248,   248,   248,   248,   248,   120,   120,
    /*  80 */   120,   120,    48,   176,   144,   144, 32912, 49280, 49152, 49152,
    /*  90 */ 57344, 64128, 64384, 64256, 59904, 59904, 59392, 60416, 60416, 60672,
    /* 100 */ 61184, 61184, 61312, 57216, 57280, 57280, 57024, 52928, 52928, 53184,
    /* 110 */ 57280, 55232, 55232, 55168, 55168, 30592, 30592, 65408, 65408, 65408,
    /* 120 */ 65408, 63360, 42880, 59328, 65472, 65472, 65504, 32736, 65504, 32736,
    /* 130 */ 32736, 65504, 65504, 65472, 65472, 65472, 65472, 65472, 65472, 65472,
    /* 140 */ 65472, 65504, 65504, 65504, 65504, 65504, 65504, 65504, 65504,  6550,
    /* 150 */ 65504, 65504, 65504, 65504, 65504, 32736, 32704, 32704, 28608, 28608,
    /* 160 */ 28608,  4032,  8128,  8128, 12224, 12160, 12160, 10112, 14208,  5568,
    /* 170 */  7616,  2496,  2496,  2496,   448,   448,   384,   448,  1920,  1920,
    /* 180 */   896,   896,   384,   384,   448,   384,   384,   384,   384,   128,
    /* 190 */   128,     0,     0,     0,     0,     0,     0,     0,     0,     0,
    // clang-format on
};

// Lower half of the map, rows 16 to 31: bit 0 is the row directly below globe1's bit 15. Only bits
// 0 to 13 are lit.
const int32_t globe2[globe_columns] = {
    // clang-format off
    /*   0 */     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,
    /*  10 */     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,
    /*  20 */     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,
    /*  30 */     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,
    /*  40 */     0,     0,     1,     1,     1,     1,     1,     1,     1,     1,
    /*  50 */     3,     3,     2,    10,    10,    62,  6206, 15998, 16382, 16382,
    /*  60 */  8190,  4094,  2044,  2044,  2044,  1020,  1020,  1020,   508,   504,
    /*  70 */   504,   248,   248,   240,   240,   112,    48,    48,     0,     0,
    /*  80 */     0,     0,     0,     0,     0,     0,     1,     3,     3,     7,
    /*  90 */     7,     7,     7,     7,     7,     7,     7,     7,     7,     7,
    /* 100 */    15,    15,   127,   255,   511,  1023,  1023,  1023,  1023,  1023,
    /* 110 */  1023,   511,   511,   511,   255,   255,   126,    14,    14,   205,
    /* 120 */   197,   225,    97,     1,     1,     1,     0,     0,     0,     0,
    /* 130 */     0,     0,     0,     0,     1,     3,     3,     7,     7,     3,
    /* 140 */     1,     0,     0,     0,     0,     0,     5,     5,    12,    13,
    /* 150 */     9,    27,    19,    17,    24,   412,   908,   908,   908,   905,
    /* 160 */   971,   962,   450,   488,   480,   488,   488,  1000,  1000,   984,
    /* 170 */  2032,  2032,  2000,  2000,   912,   896,   256,     0,     0,     0,
    /* 180 */     0,     0,     0,   128,  2048,  2048,  3072,  1024,  1536,     0,
    /* 190 */    64,     0,     0,     0,     0,     0,     0,     0,     0,     0,
    // clang-format on
};

// Banner. The low byte is the upper line, LED GLOBE in capitals on rows 1 to 6. The high byte is
// the lower line: a filled disc on rows 8 to 15 under the first letters, then a heart, a smiley and
// an arrow pointing right on rows 9 to 14. The comment at the end of a line gives the column where
// each letter or picture starts.
const int32_t w[banner_columns] = {
    // clang-format off
    /*   0 */     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,
    /*  10 */     0,  6144, 15360, 32382, 32320, 65344, 65344, 65344, 65280, 65280,  // 11 disc, 13 L
    /*  20 */ 65280, 32382, 32330, 15434,  6218,    74,     0,     0,     0,   126,  // 21 E, 29 D
    /*  30 */    66,    66,    66,    66,    66,    60,     0,     0,     0,     0,
    /*  40 */     0,     0,     0,   126,    66,    66,    66,    66,    82,   114,  // 43 G
    /*  50 */  3072,  7680, 15872, 31870, 15936,  7744,  3136,    64,     0,     0,  // 50 heart, 53 L
    /*  60 */     0,   126,    66,    66, 15426, 21058, 26178, 25214, 26112, 20992,  // 61 O, 64 smiley
    /*  70 */ 15360,   126,    66,    74,    74,    74,    74,  6270,  6144,  6144,  // 71 B, 77 arrow
    /*  80 */  6144, 32382, 15434,  6218,    74,    74,     0,     0,     0,     0,  // 81 E
    /*  90 */     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,
    // clang-format on
};

int motor(int step)
{
    // Reduce the step first: step + 3 would overflow near the largest int, and % alone would give a
    // negative index for a negative step. The conversion to unsigned is modulo 2^32, a multiple of
    // the pattern's length, so it keeps the step's place in the pattern.
    const unsigned first = static_cast<unsigned>(step) % motor_steps;
    int sum = 0;
    for (unsigned i = 0; i < 4; ++i) {
        // Weights i XOR 2: 2, 3, 0, 1.
        sum += pin[(first + i) % motor_steps] * static_cast<int>(i ^ 2U);
    }
    return sum;
}

int led_globe(int column)
{
    if (column < 0 || column >= globe_columns) {
        return 0;
    }
    return globe1[column] + globe2[column];
}

int led_write(int column)
{
    if (column < 0 || column >= banner_columns) {
        return 0;
    }
    return w[column];
}
