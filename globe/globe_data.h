/* SPDX-License-Identifier: MIT */
/* The tables behind the lookups of globe.h, for tools that draw or check the display data.
 * Firmware reads the display through the lookups; these arrays are constant and live in flash. */
#ifndef GLOBE_DATA_H
#define GLOBE_DATA_H

#include "globe.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The motor pattern, one bit (0 or 1) per step. */
extern const int32_t pin[motor_steps];

/* The globe picture in two 16-row layers, one column value per column: globe2's rows lie directly
 * below globe1's, and together they draw a map 32 rows high. */
extern const int32_t globe1[globe_columns];
extern const int32_t globe2[globe_columns];

/* The banner, one column value per column: the low byte draws the line of letters, the high byte
 * the pictures below it. */
extern const int32_t w[banner_columns];

#ifdef __cplusplus
}
#endif

#endif
