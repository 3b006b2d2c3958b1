/* SPDX-License-Identifier: MIT */
/* One CUnit suite run the way the project's test programs run theirs. */
#ifndef SUITE_RUNNER_H
#define SUITE_RUNNER_H

#include <CUnit/CUnit.h>

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct named_test {
    const char* name;
    CU_TestFunc run;
};

/* Registers the tests as one suite, runs them with the verbose basic interface and returns the
 * exit status: 0 when every check passed, 1 when any failed, CUnit's error code when the framework
 * itself failed. */
int run_suite(const char* suite_name, const struct named_test* tests, size_t count);

#ifdef __cplusplus
}
#endif

#endif
