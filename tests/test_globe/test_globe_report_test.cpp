// SPDX-License-Identifier: MIT
//
// A normal run of the built test_globe: its report, its two messages in their places, its streams
// and its exit status. Run as: test_globe_report_test PATH_TO_TEST_GLOBE

#include "cunit_report.h"
#include "run_program.h"
#include "suite_runner.h"

#include <cstdio>
#include <string>

namespace {

// Set once by main: CUnit's test functions take no arguments.
std::string test_globe; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

// The function-local static starts test_globe on the first call and hands the same ProgramRun to
// later callers, so the tests share one run, and main must have set the path before then.
const ProgramRun& plain_run()
{
    static const ProgramRun run = run_program({test_globe});
    return run;
}

// How many times `text` occurs in `in`.
int occurrences(const std::string& in, const std::string& text)
{
    int count = 0;
    // The search resumes one character after each match, so overlapping matches count too: "aa"
    // occurs twice in "aaa".
    for (std::string::size_type at = in.find(text); at != std::string::npos;
         at = in.find(text, at + 1)) {
        ++count;
    }
    return count;
}

void test_every_check_passes()
{
    const ProgramRun& run = plain_run();
    CU_ASSERT_EQUAL(run.status, 0);
    CU_ASSERT_STRING_EQUAL(run.err.c_str(), "");

    const CunitReport report = read_cunit_report(run.out);
    CU_ASSERT_EQUAL(report.asserts_total, 616);
    CU_ASSERT_EQUAL(report.asserts_ran, 616);
    CU_ASSERT_EQUAL(report.asserts_passed, 616);
    CU_ASSERT_EQUAL(report.asserts_failed, 0);
    // The fatal form leaves the test when the count is wrong, so that tests[0] and tests[1] are
    // not read from a shorter list.
    CU_ASSERT_FATAL(report.tests.size() == 2);
    CU_ASSERT_STRING_EQUAL(report.tests[0].name.c_str(), "test of motor(int)");
    CU_ASSERT_STRING_EQUAL(report.tests[1].name.c_str(), "test of led(int)");
    CU_ASSERT(report.tests[0].passed && report.tests[1].passed);
}

void test_init_message_comes_before_the_suite()
{
    const std::string& out = plain_run().out;
    const std::string message = "\nInitializing suite1\n";
    const std::string::size_type init = out.find(message);
    const std::string::size_type suite = out.find("Suite: Suite_1");
    const std::string::size_type first_test = out.find("Test: test of motor(int)");
    CU_ASSERT_EQUAL(occurrences(out, message), 1);
    // find gives npos, the largest size_type, for a text that is absent. A missing init or suite
    // therefore fails one of the comparisons by itself, but a missing first_test would pass "suite
    // < first_test" and needs its own check.
    CU_ASSERT(init < suite && suite < first_test && first_test != std::string::npos);
}

void test_cleanup_message_comes_between_last_result_and_summary()
{
    const std::string& out = plain_run().out;
    const std::string message = "\nCompleting suite1\n";
    // The outcome is part of the text searched for, so a failed led test leaves last_result at
    // npos and breaks the order below.
    const std::string::size_type last_result = out.find("Test: test of led(int) ...passed");
    const std::string::size_type cleanup = out.find(message);
    const std::string::size_type summary = out.find("Run Summary");
    CU_ASSERT_EQUAL(occurrences(out, message), 1);
    CU_ASSERT(last_result < cleanup && cleanup < summary && summary != std::string::npos);
}

// The report without its timing line, which may differ from run to run.
std::string untimed(const std::string& out)
{
    const std::string::size_type at = out.find("Elapsed time");
    // Everything from the timing text to the end is cut, so output after it is not compared.
    return at == std::string::npos ? out : out.substr(0, at);
}

void test_arguments_change_nothing()
{
    const std::vector<std::string> argument_lists[] = {
        {"--help"},
        {"-v", "Suite_1", ""},
        {"test of led(int)"},
    };
    for (const std::vector<std::string>& arguments : argument_lists) {
        std::vector<std::string> argv{test_globe};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const ProgramRun run = run_program(argv);
        // These checks are relative to the shared plain run; the absolute status and error text
        // are pinned in test_every_check_passes.
        CU_ASSERT_EQUAL(run.status, plain_run().status);
        CU_ASSERT(run.err == plain_run().err);
        CU_ASSERT(untimed(run.out) == untimed(plain_run().out));
    }
}

// A run whose report is lost is no pass: status 4 and the reason, with every check passing.
void test_a_report_that_cannot_be_written_fails_the_run()
{
    const struct {
        const char* redirection;
        const char* reason;
    } cases[] = {
        {">/dev/full", "test_globe: cannot write the report: No space left on device\n"},
        {">&-", "test_globe: cannot write the report: Bad file descriptor\n"},
    };
    for (const auto& c : cases) {
        // After "-c SCRIPT" the shell takes the next argument as $0, so the path reaches exec
        // quoted and is not parsed as script text. exec puts the program in the shell's place,
        // which makes the status and error text its own.
        const ProgramRun run =
            run_program({"/bin/sh", "-c", std::string("exec \"$0\" ") + c.redirection, test_globe});
        CU_ASSERT_EQUAL(run.status, 4);
        CU_ASSERT_STRING_EQUAL(run.err.c_str(), c.reason);
    }
}

// A test runs only if it is listed here; main takes the count from the array's size.
const named_test tests[] = {
    {"every one of the 616 checks passes", test_every_check_passes},
    {"the init message comes before the suite starts", test_init_message_comes_before_the_suite},
    {"the cleanup message comes after the last result and before the summary",
     test_cleanup_message_comes_between_last_result_and_summary},
    {"arguments change nothing", test_arguments_change_nothing},
    {"a report that cannot be written fails the run",
     test_a_report_that_cannot_be_written_fails_the_run},
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: test_globe_report_test PATH_TO_TEST_GLOBE\n", stderr);
        return 2;
    }
    // Must come before run_suite, whose tests read the path through plain_run and directly.
    test_globe = argv[1];
    return run_suite("test_globe report", tests, sizeof tests / sizeof tests[0]);
}
