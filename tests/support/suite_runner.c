/* SPDX-License-Identifier: MIT */

#include "suite_runner.h"

#include <CUnit/Basic.h>

/* Destroying the registry resets the framework's error code, so the code is taken first. */
static int abandon_registry(void)
{
    const CU_ErrorCode error = CU_get_error();
    CU_cleanup_registry();
    return (int)error;
}

int run_suite(const char* suite_name, const struct named_test* tests, size_t count)
{
    if (CU_initialize_registry() != CUE_SUCCESS) {
        /* No registry exists yet, so there is nothing to clean up. */
        return (int)CU_get_error();
    }
    CU_pSuite suite = CU_add_suite(suite_name, NULL, NULL);
    if (suite == NULL) {
        return abandon_registry();
    }
    for (size_t i = 0; i < count; ++i) {
        if (CU_add_test(suite, tests[i].name, tests[i].run) == NULL) {
            return abandon_registry();
        }
    }
    CU_basic_set_mode(CU_BRM_VERBOSE);
    CU_basic_run_tests();
    /* Read before the cleanup, which clears the results. Kept as a yes or no because an exit
       status holds only 8 bits: 256 failures would read as 0. */
    const int checks_failed = CU_get_number_of_failure_records() != 0;
    const int error = abandon_registry();
    /* A framework error outranks failed checks, since the run itself may be incomplete. */
    if (error != CUE_SUCCESS) {
        return error;
    }
    return checks_failed ? 1 : 0;
}
