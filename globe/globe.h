/* SPDX-License-Identifier: MIT
 *
 * The display data of the LED globe and the lookups over it.
 *
 * The display is a spinning band of 16 LEDs. A column value gives one column of that band: bit b
 * is row b, bit 0 at the top. The lookups are pure functions of their argument; they may be called
 * in any order, from C or C++, and they are defined for every int.
 */
#ifndef GLOBE_H
#define GLOBE_H

#include <limits.h>

/* The module's version. Its build reads it from here, so the CMake package and globe.pc always say
 * the same; a firmware can test GLOBE_VERSION in #if, for example GLOBE_VERSION >= 10100 for 1.1.0
 * or later. They are macros, not constants, for #if. */
/* NOLINTBEGIN(cppcoreguidelines-macro-usage) */
#define GLOBE_VERSION_MAJOR 1
#define GLOBE_VERSION_MINOR 2
#define GLOBE_VERSION_PATCH 0
#define GLOBE_VERSION                                                                              \
    (GLOBE_VERSION_MAJOR * 10000 + GLOBE_VERSION_MINOR * 100 + GLOBE_VERSION_PATCH)
/* NOLINTEND(cppcoreguidelines-macro-usage) */

/* Column values need 17 bits (led_globe(119) is 65613) and the lookups return them as int, so an
 * int of 16 bits would give wrong answers without a word. */
#if INT_MAX < 2147483647
#error "the globe module needs an int of at least 32 bits"
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum {
    band_rows = 16,      /* LEDs on the band: a column value's bits 0 to 15 */
    motor_steps = 16,    /* the motor pattern repeats every 16 steps */
    globe_columns = 200, /* columns of the globe picture, 0 to 199 */
    banner_columns = 100 /* columns of the banner, 0 to 99 */
};

/* The weighted motor pattern at a step, 0 to 6: the pattern's entries at step, step + 1 and
 * step + 3 weighted 2, 3 and 1 (the entry at step + 2 has weight 0). The pattern repeats every
 * motor_steps steps in both directions, so every step is valid, negative ones included. */
int motor(int step);

/* The globe picture at a column: the sum of its two layers' column values. The layers overlap in
 * some columns, so the sum can differ from their union and can carry into bit 16. A column outside
 * 0 to globe_columns - 1 gives 0, an unlit column. */
int led_globe(int column);

/* The banner at a column, 0 to banner_columns - 1; any other column gives 0, an unlit column. */
int led_write(int column);

#ifdef __cplusplus
}
#endif

#endif
