// SPDX-License-Identifier: MIT
//
// The module's answers that the display depends on, and the shape of the data behind them.

#include "globe.h"
#include "globe_facts.h"
#include "globe_tables.h"
#include "suite_runner.h"

#include <cstdio>

namespace {

struct Lookup {
    const char* name;
    int (*function)(int);
    int argument;
    int expected;
};

const Lookup known_answers[] = {
    {"led_globe", led_globe, 0, 0},
    {"led_globe", led_globe, 4, 512},     // globe1's first lit column
    {"led_globe", led_globe, 149, 6563},  // 6550 + 13: the gap in a run of 65504
    {"led_globe", led_globe, 56, 46974},  // a sum, although the layers share bits 11 and 12
    {"led_globe", led_globe, 119, 65613}, // the sum carries past the 16-row band
    {"led_globe", led_globe, 120, 65605},
    {"led_globe", led_globe, 199, 0},
    {"led_write", led_write, 0, 0},
    {"led_write", led_write, 11, 6144},  // the disc alone
    {"led_write", led_write, 12, 15360}, // the disc alone
    {"led_write", led_write, 15, 65344}, // the largest banner value: the disc's middle under L
    {"led_write", led_write, 99, 0},
};

void test_known_answers()
{
    for (const Lookup& lookup : known_answers) {
        const int got = lookup.function(lookup.argument);
        if (got != lookup.expected) {
            std::fprintf(stderr, "%s(%d) is %d, expected %d\n", lookup.name, lookup.argument, got,
                         lookup.expected);
        }
        CU_ASSERT_EQUAL(got, lookup.expected);
    }
}

void test_motor_over_one_cycle()
{
    // Steps 3 and 10 reach the largest value, 6. Step 14 gives 0 although pin[0] is lit: it is two
    // steps ahead there, where the weight is 0.
    const int cycle[motor_steps] = {3, 1, 4, 6, 5, 5, 2, 1, 1, 3, 6, 2, 3, 3, 0, 3};
    for (int step = 0; step < motor_steps; ++step) {
        CU_ASSERT_EQUAL(motor(step), cycle[step]);
    }
}

bool in_banner_picture(int column)
{
    return (column >= 50 && column <= 56) || (column >= 64 && column <= 70) ||
           (column >= 77 && column <= 83);
}

void test_banner_pictures_fill_their_rows_only()
{
    for (int column = 0; column < banner_columns; ++column) {
        const int high = led_write(column) >> 8;
        if (in_banner_picture(column)) {
            // Rows 9 to 14, and at least one LED lit in every column.
            CU_ASSERT((high & ~0x7E) == 0);
            CU_ASSERT(high != 0);
        } else if (column < 11 || column > 24) {
            CU_ASSERT_EQUAL(high, 0); // outside the disc and the pictures
        }
    }
}

void test_banner_letters_stay_on_their_line()
{
    int blank_columns = 0;
    int brightest_columns = 0;
    for (int column = 0; column < banner_columns; ++column) {
        const int value = led_write(column);
        CU_ASSERT((value & 0x81) == 0); // the letters use rows 1 to 6 only
        CU_ASSERT(value >= 0 && value <= 65344);
        blank_columns += value == 0 ? 1 : 0;
        brightest_columns += value == 65344 ? 1 : 0;
    }
    // Blank: 0-10, 26-28, 36-42, 58-60 and 86-99. Brightest: 15-17.
    CU_ASSERT_EQUAL(blank_columns, 11 + 3 + 7 + 3 + 14);
    CU_ASSERT_EQUAL(brightest_columns, 3);
}

void test_picture_layers_use_their_rows()
{
    int blank_lower_columns = 0;
    for (int column = 0; column < globe_columns; ++column) {
        const int upper_rows = column == 149 ? 0xFFFE : 0xFFF8;
        CU_ASSERT((globe1[column] & ~upper_rows) == 0);
        CU_ASSERT((globe2[column] & ~0x3FFF) == 0);
        if (column == 4 || (column >= 7 && column <= 190)) {
            CU_ASSERT(globe1[column] != 0);
        } else {
            CU_ASSERT_EQUAL(globe1[column], 0);
        }
        blank_lower_columns += globe2[column] == 0 ? 1 : 0;
    }
    CU_ASSERT_EQUAL(blank_lower_columns, 79);
}

void test_outlines_run_across_the_seam()
{
    int joined = 0;
    for (int column = 0; column < globe_columns; ++column) {
        const bool bottom_row_lit = (globe1[column] >> 15 & 1) != 0;
        const bool top_row_lit = (globe2[column] & 1) != 0;
        joined += bottom_row_lit && top_row_lit ? 1 : 0;
    }
    CU_ASSERT_EQUAL(joined, 54);
}

void test_sum_differs_from_union_where_layers_overlap()
{
    for (int column = 0; column < globe_columns; ++column) {
        const int sum = led_globe(column);
        const int layers_union = globe1[column] | globe2[column];
        CU_ASSERT_EQUAL(sum != layers_union, layers_overlap(column));
        CU_ASSERT_EQUAL(sum > 0xFFFF, sum_carries(column));
    }
}

const named_test tests[] = {
    {"known answers of the lookups", test_known_answers},
    {"motor over one cycle of its pattern", test_motor_over_one_cycle},
    {"banner pictures light rows 9 to 14 of every column",
     test_banner_pictures_fill_their_rows_only},
    {"banner letters stay on rows 1 to 6", test_banner_letters_stay_on_their_line},
    {"picture layers light only their own rows", test_picture_layers_use_their_rows},
    {"outlines run across the seam in 54 columns", test_outlines_run_across_the_seam},
    {"the sum differs from the union exactly where the layers overlap",
     test_sum_differs_from_union_where_layers_overlap},
};

} // namespace

int main()
{
    return run_suite("globe lookups", tests, sizeof tests / sizeof tests[0]);
}
