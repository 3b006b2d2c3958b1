// SPDX-License-Identifier: MIT
//
// When CUnit itself fails, test_globe exits with the framework's error code and runs nothing.
// The program under test is test_globe linked with stand-ins for CUnit's calls
// (cunit_stand_in.cpp). Run as: test_globe_framework_errors_test PATH_TO_TEST_GLOBE_WITH_STAND_INS

#include "cunit_report.h"
#include "run_program.h"
#include "suite_runner.h"

#include <CUnit/CUnit.h>

#include <cstdio>
#include <string>

namespace {

// Set once by main: CUnit's test functions take no arguments.
std::string test_globe; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

struct FailingCall {
    const char* call;
    unsigned nth;
    CU_ErrorCode code;
};

// Out of memory is how these calls fail in practice; the other codes show that the status is the
// framework's code itself, not a fixed value.
const FailingCall failing_calls[] = {
    {"CU_initialize_registry", 1, CUE_NOMEMORY},
    {"CU_add_suite", 1, CUE_NOMEMORY},
    {"CU_add_suite", 1, CUE_DUP_SUITE},
    {"CU_add_test", 1, CUE_DUP_TEST},
    {"CU_add_test", 2, CUE_NOMEMORY},
    {"CU_add_test", 2, CUE_NO_TESTNAME},
    {"CU_basic_run_tests", 1, CUE_NOREGISTRY},
};

void test_without_a_failing_call_every_check_passes()
{
    const ProgramRun run = run_program({test_globe});
    CU_ASSERT_EQUAL(run.status, 0);
    CU_ASSERT_EQUAL(read_cunit_report(run.out).asserts_passed, 616);
}

void test_failing_call_gives_its_error_code()
{
    for (const FailingCall& failing : failing_calls) {
        const std::string setting = "CUNIT_FAIL=" + std::string(failing.call) + " " +
                                    std::to_string(failing.nth) + " " +
                                    std::to_string(failing.code);
        const ProgramRun run = run_program({test_globe}, {setting});
        const bool as_expected = run.status == failing.code && run.out.empty() && run.err.empty();
        if (!as_expected) {
            std::fprintf(stderr, "with %s, test_globe exited %d and wrote:\n%s%s\n",
                         setting.c_str(), run.status, run.out.c_str(), run.err.c_str());
        }
        CU_ASSERT(as_expected);
    }
}

const named_test tests[] = {
    {"without a failing call every check passes", test_without_a_failing_call_every_check_passes},
    {"a failing framework call gives its error code and runs nothing",
     test_failing_call_gives_its_error_code},
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: test_globe_framework_errors_test PATH_TO_TEST_GLOBE_WITH_STAND_INS\n",
                   stderr);
        return 2;
    }
    test_globe = argv[1];
    return run_suite("test_globe framework errors", tests, sizeof tests / sizeof tests[0]);
}
