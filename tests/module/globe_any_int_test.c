/* SPDX-License-Identifier: MIT */
/* The lookups called from C with arguments across the whole int range: the motor pattern repeats
 * in both directions and the picture and banner are unlit outside their columns. Built under the
 * sanitizers, it also shows that no argument reads outside a table or overflows. */

#include "globe.h"
#include "suite_runner.h"

#include <limits.h>
#include <stdio.h>

/* Calls visit with every argument worth trying: both ends of the range, the values around 0 and
 * the tables, and a stride that crosses the whole range. Returns how many visits failed. */
static int for_arguments(int (*visit)(int))
{
    int failed = 0;
    for (long long a = INT_MIN; a <= INT_MIN + 300LL; ++a) {
        failed += !visit((int)a);
    }
    for (long long a = -300; a <= 300; ++a) {
        failed += !visit((int)a);
    }
    for (long long a = INT_MAX - 300LL; a <= INT_MAX; ++a) {
        failed += !visit((int)a);
    }
    for (long long a = INT_MIN; a <= INT_MAX;
         a += 65521) { /* prime: meets every residue of 16, 100 and 200 */
        failed += !visit((int)a);
    }
    return failed;
}

static int motor_repeats(int step)
{
    static const int cycle[motor_steps] = {3, 1, 4, 6, 5, 5, 2, 1, 1, 3, 6, 2, 3, 3, 0, 3};
    const int place = (step % motor_steps + motor_steps) % motor_steps;
    if (motor(step) != cycle[place]) {
        fprintf(stderr, "motor(%d) is %d, expected %d\n", step, motor(step), cycle[place]);
        return 0;
    }
    return 1;
}

/* Whether the lookup gives 0, an unlit column, for a column outside 0 to columns - 1; a column
 * inside passes. */
static int unlit_outside(int (*lookup)(int), const char* name, int columns, int column)
{
    if (column >= 0 && column < columns) {
        return 1;
    }
    if (lookup(column) != 0) {
        fprintf(stderr, "%s(%d) is %d, expected 0\n", name, column, lookup(column));
        return 0;
    }
    return 1;
}

static int picture_unlit_outside(int column)
{
    return unlit_outside(led_globe, "led_globe", globe_columns, column);
}

static int banner_unlit_outside(int column)
{
    return unlit_outside(led_write, "led_write", banner_columns, column);
}

static void test_motor_repeats_for_every_step(void)
{
    CU_ASSERT_EQUAL(for_arguments(motor_repeats), 0);
}

static void test_picture_is_unlit_outside_its_columns(void)
{
    CU_ASSERT_EQUAL(for_arguments(picture_unlit_outside), 0);
}

static void test_banner_is_unlit_outside_its_columns(void)
{
    CU_ASSERT_EQUAL(for_arguments(banner_unlit_outside), 0);
}

static void test_edges_of_the_columns(void)
{
    CU_ASSERT_EQUAL(led_globe(-1), 0);
    CU_ASSERT_EQUAL(led_globe(globe_columns), 0);
    CU_ASSERT_EQUAL(led_globe(190), 128 + 64); /* the last lit column */
    CU_ASSERT_EQUAL(led_write(-1), 0);
    CU_ASSERT_EQUAL(led_write(banner_columns), 0);
    CU_ASSERT_EQUAL(led_write(85), 74); /* the last column of the final E */
}

static const struct named_test tests[] = {
    {"motor repeats every 16 steps for every int", test_motor_repeats_for_every_step},
    {"picture is unlit outside columns 0 to 199", test_picture_is_unlit_outside_its_columns},
    {"banner is unlit outside columns 0 to 99", test_banner_is_unlit_outside_its_columns},
    {"columns just inside and outside the tables", test_edges_of_the_columns},
};

int main(void)
{
    return run_suite("globe lookups for any int", tests, sizeof tests / sizeof tests[0]);
}
