// SPDX-License-Identifier: MIT
//
// The test program's own copies of the module's tables, written out independently, so that a
// changed module entry shows up as a difference instead of being compared with itself.
#ifndef REFERENCE_TABLES_H
#define REFERENCE_TABLES_H

#include <cstdint>

extern const std::int32_t pint[16];     // motor pattern
extern const std::int32_t globe1t[200]; // upper layer of the globe picture
extern const std::int32_t globe2t[200]; // lower layer of the globe picture
extern const std::int32_t wt[100];      // banner

#endif
