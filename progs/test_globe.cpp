// SPDX-License-Identifier: MIT
//
// test_globe: runs Suite_1 against the globe module and reports through CUnit's basic interface.
//
// Exit status: 0 when every check ran and passed, 1 when any check failed, 4 when the report
// could not be written in full (standard output full, closed or failing), and CUnit's own error
// code when the framework itself failed (for example CUE_NOMEMORY, 1, when the registry cannot be
// created). Arguments are ignored.

#include "globe_suite.h"

#include <CUnit/Basic.h>

#include <cstdio>

namespace {

// Not a code of CUnit's: the run may have passed, but nobody can tell from its report.
const int report_lost = 4;

// Destroying the registry resets the framework's error code, so the code is taken first.
int abandon_registry()
{
    const CU_ErrorCode error = CU_get_error();
    CU_cleanup_registry();
    return error;
}

} // namespace

int main()
{
    if (CU_initialize_registry() != CUE_SUCCESS) {
        return CU_get_error();
    }

    CU_pSuite suite = CU_add_suite("Suite_1", init_suite1, clean_suite1);
    if (suite == nullptr) {
        return abandon_registry();
    }
    if (CU_add_test(suite, "test of motor(int)", testMotor) == nullptr) {
        return abandon_registry();
    }
    if (CU_add_test(suite, "test of led(int)", testLed) == nullptr) {
        return abandon_registry();
    }

    CU_basic_set_mode(CU_BRM_VERBOSE);
    CU_basic_run_tests();

    // The run's results go with the registry, so they are read before it is destroyed. Failed
    // checks do not set the framework's error code; they are found in the run's failure records
    // and give the fixed status 1, since a count would wrap at 256.
    const bool checks_failed = CU_get_number_of_failure_records() != 0;
    const int error = abandon_registry();
    // CUnit does not look at what its writes return: the stream's error flag tells.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::perror("test_globe: cannot write the report");
        return report_lost;
    }
    if (error != CUE_SUCCESS) {
        return error;
    }
    return checks_failed ? 1 : 0;
}
