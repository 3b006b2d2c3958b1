// SPDX-License-Identifier: MIT
//
// The checks of the globe module's lookups against the test program's reference tables.

#include "globe_suite.h"

#include "globe.h"
#include "reference_tables.h"

#include <CUnit/CUnit.h>

#include <cstdio>

int init_suite1()
{
    std::puts("\nInitializing suite1");
    return 0;
}

int clean_suite1()
{
    std::puts("\nCompleting suite1");
    return 0;
}

void testMotor()
{
    for (int i = 0; i < 16; ++i) {
        const int res = motor(i);
        // The entry two steps ahead has weight 0 and so does not appear.
        const int t = 2 * pint[i] + 3 * pint[(i + 1) % 16] + pint[(i + 3) % 16];
        CU_ASSERT(res == t);
    }
}

void testLed()
{
    for (int i = 0; i < 200; ++i) {
        // Every picture column and every banner column is checked twice, each time among other
        // calls: k is the column 100 places further on, z the banner column under i.
        const int k = (i + 100) % 200;
        const int z = i % 100;
        const int l1 = led_globe(i);
        const int l2 = led_globe(k);
        const int wr = led_write(z);
        // A failure report quotes these conditions as written, so they keep this exact form.
        // clang-format off
        CU_ASSERT(l1 == (globe1t[i]+globe2t[i]));
        CU_ASSERT(l2 == (globe1t[k]+globe2t[k]));
        CU_ASSERT(wr == wt[z]);
        // clang-format on
    }
}
