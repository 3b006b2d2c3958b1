// SPDX-License-Identifier: MIT
//
// The module's answers that the display depends on, and the shape of the data behind them, checked
// against the pictures the tables are generated from (globe/pictures).

#include "globe.h"
#include "globe_data.h"
#include "globe_facts.h"
#include "suite_runner.h"

#include <cstdio>

namespace {

// Every column's answer is the pictures': led_globe sums the globe picture's two layers (a sum, not
// a union, and one that may carry past the band's 16 rows), led_write is the banner's column.
// Columns outside the pictures are dark.
void test_answers_are_the_pictures()
{
    int wrong = 0;
    for (int column = -1; column <= globe_columns; ++column) {
        const bool inside = column >= 0 && column < globe_columns;
        const int expected = inside ? picture_layer(0, column) + picture_layer(1, column) : 0;
        if (led_globe(column) != expected) {
            std::fprintf(stderr, "led_globe(%d) is %d, the globe picture says %d\n", column,
                         led_globe(column), expected);
            ++wrong;
        }
    }
    for (int column = -1; column <= banner_columns; ++column) {
        const bool inside = column >= 0 && column < banner_columns;
        const int expected = inside ? banner_column(column) : 0;
        if (led_write(column) != expected) {
            std::fprintf(stderr, "led_write(%d) is %d, the banner says %d\n", column,
                         led_write(column), expected);
            ++wrong;
        }
    }
    CU_ASSERT_EQUAL(wrong, 0);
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

void test_picture_layers_light_only_their_own_rows()
{
    // Each layer draws 16 rows of the picture: no bit above the band's, and none below 0.
    for (int column = 0; column < globe_columns; ++column) {
        CU_ASSERT(globe1[column] >= 0 && globe1[column] <= 0xFFFF);
        CU_ASSERT(globe2[column] >= 0 && globe2[column] <= 0xFFFF);
        CU_ASSERT_EQUAL(globe1[column], picture_layer(0, column));
        CU_ASSERT_EQUAL(globe2[column], picture_layer(1, column));
    }
    for (int column = 0; column < banner_columns; ++column) {
        CU_ASSERT(w[column] >= 0 && w[column] <= 0xFFFF);
    }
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
    {"every column's answer is the pictures'", test_answers_are_the_pictures},
    {"motor over one cycle of its pattern", test_motor_over_one_cycle},
    {"picture layers light only their own rows", test_picture_layers_light_only_their_own_rows},
    {"the sum differs from the union exactly where the layers overlap",
     test_sum_differs_from_union_where_layers_overlap},
};

} // namespace

int main()
{
    return run_suite("globe lookups", tests, sizeof tests / sizeof tests[0]);
}
