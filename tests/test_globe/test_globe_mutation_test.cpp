// SPDX-License-Identifier: MIT
//
// test_globe must catch any single changed entry of the module's tables. For every entry, a copy
// of the built program is made with that entry changed (its lowest bit flipped) in the module's
// data, run, and its failed checks compared with the ones the loops of its tests predict.
// Run as: test_globe_mutation_test [--table NAME] PATH_TO_TEST_GLOBE [EMULATOR...]
// where EMULATOR is the command that runs a test_globe built for another processor, given its path,
// and --table changes the entries of that table alone, so that slow runs (on an emulator) can be
// split into one test a table and run at once.

#include "changed_program.h"
#include "cunit_report.h"
#include "suite_runner.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Set once by main: CUnit's test functions take no arguments.
std::string test_globe;              // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
std::vector<unsigned char> original; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
std::vector<std::string> emulator;   // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

const std::string motor_check = "res == t";
const std::string first_led_check = "l1 == (globe1t[i]+globe2t[i])";
const std::string second_led_check = "l2 == (globe1t[k]+globe2t[k])";
const std::string banner_check = "wr == wt[z]";

struct Prediction {
    std::vector<std::string> motor_failures; // failed checks of "test of motor(int)", in order
    std::vector<std::string> led_failures;   // failed checks of "test of led(int)", in order
};

// Picture column c is checked as l1 at i = c and as l2 where k = c, that is at i = c + 100 or
// i = c - 100; whichever comes first in the loop fails first.
Prediction picture_column_changed(int column)
{
    if (column < 100) {
        return {{}, {first_led_check, second_led_check}};
    }
    return {{}, {second_led_check, first_led_check}};
}

// Banner column z is checked at i = z and at i = z + 100.
Prediction banner_column_changed(int /*column*/)
{
    return {{}, {banner_check, banner_check}};
}

// Step j of the pattern is weighed at i = j, j - 1 and j - 3, and with weight 0 at i = j - 2.
Prediction pattern_step_changed(int /*step*/)
{
    return {{motor_check, motor_check, motor_check}, {}};
}

// The environment of a changed program's run. A test_globe built with AddressSanitizer checks for
// leaks at its exit, a large part of its short run; every changed entry of a table fails the same
// checks by the same code, so the first entry's run checks for leaks and the others do not.
std::vector<std::string> environment_for(int entry)
{
    if (entry == 0) {
        return {};
    }
    return {asan_options_with("detect_leaks=0")};
}

// Whether the changed program exits 1 with exactly the predicted failures and no others.
bool fails_as_predicted(const std::string& table, int entry, const Prediction& expected)
{
    const ProgramRun run =
        run_changed_program(original, {table, entry, 0}, {}, emulator, environment_for(entry));
    const CunitReport report = read_cunit_report(run.out);
    const std::size_t failures = expected.motor_failures.size() + expected.led_failures.size();
    const bool as_predicted = run.status == 1 && report.tests.size() == 2 &&
                              report.tests[0].name == "test of motor(int)" &&
                              report.tests[1].name == "test of led(int)" &&
                              report.tests[0].failed_conditions == expected.motor_failures &&
                              report.tests[1].failed_conditions == expected.led_failures &&
                              report.tests[0].passed == expected.motor_failures.empty() &&
                              report.tests[1].passed == expected.led_failures.empty() &&
                              report.asserts_ran == 616 &&
                              report.asserts_failed == static_cast<int>(failures);
    if (!as_predicted) {
        std::fprintf(stderr, "with %s[%d] changed, test_globe exited %d and reported:\n%s\n",
                     table.c_str(), entry, run.status, run.out.c_str());
    }
    return as_predicted;
}

int entries_not_caught(const std::string& table, int entries, Prediction (*predict)(int))
{
    int missed = 0;
    for (int entry = 0; entry < entries; ++entry) {
        missed += fails_as_predicted(table, entry, predict(entry)) ? 0 : 1;
    }
    return missed;
}

void test_changed_pattern_step_fails_three_motor_checks()
{
    CU_ASSERT_EQUAL(entries_not_caught("pin", 16, pattern_step_changed), 0);
}

void test_changed_upper_picture_column_fails_two_led_checks()
{
    CU_ASSERT_EQUAL(entries_not_caught("globe1", 200, picture_column_changed), 0);
}

void test_changed_lower_picture_column_fails_two_led_checks()
{
    CU_ASSERT_EQUAL(entries_not_caught("globe2", 200, picture_column_changed), 0);
}

void test_changed_banner_column_fails_the_banner_check_twice()
{
    CU_ASSERT_EQUAL(entries_not_caught("w", 100, banner_column_changed), 0);
}

const named_test tests[] = {
    {"a changed step of pin fails three motor checks",
     test_changed_pattern_step_fails_three_motor_checks},
    {"a changed column of globe1 fails two led checks",
     test_changed_upper_picture_column_fails_two_led_checks},
    {"a changed column of globe2 fails two led checks",
     test_changed_lower_picture_column_fails_two_led_checks},
    {"a changed column of w fails the banner check twice",
     test_changed_banner_column_fails_the_banner_check_twice},
};
// The table each test changes, in the order of tests.
const char* const tables[] = {"pin", "globe1", "globe2", "w"};
static_assert(sizeof tables / sizeof tables[0] == sizeof tests / sizeof tests[0],
              "one table for each test");

const char* const usage =
    "usage: test_globe_mutation_test [--table pin|globe1|globe2|w] PATH_TO_TEST_GLOBE "
    "[EMULATOR...]\n";

} // namespace

int main(int argc, char** argv)
{
    const std::size_t count = sizeof tests / sizeof tests[0];
    std::size_t first = 0;
    std::size_t chosen = count;
    int next = 1;
    if (argc > 2 && std::strcmp(argv[1], "--table") == 0) {
        for (std::size_t t = 0; t < count; ++t) {
            if (std::strcmp(argv[2], tables[t]) == 0) {
                first = t;
                chosen = 1;
            }
        }
        if (chosen != 1) {
            std::fprintf(stderr, "test_globe_mutation_test: no table %s\n%s", argv[2], usage);
            return 2;
        }
        next = 3;
    }
    if (argc <= next) {
        std::fputs(usage, stderr);
        return 2;
    }
    test_globe = argv[next];
    emulator.assign(argv + next + 1, argv + argc);
    original = read_file(test_globe);
    if (original.empty()) {
        std::fprintf(stderr, "cannot read %s\n", test_globe.c_str());
        return 2;
    }
    return run_suite("test_globe catches changed tables", tests + first, chosen);
}
