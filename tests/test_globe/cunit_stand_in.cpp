// SPDX-License-Identifier: MIT
//
// Stand-ins for CUnit's registration and run calls, linked into a copy of test_globe so that a
// test can make one of them fail as the framework does, with an error code of its choosing.
//
// CUNIT_FAIL="CALL N CODE" makes the N-th call of CALL fail with error code CODE: it then does
// nothing but set the framework's error code and return what CUnit returns on failure. Every
// other call goes to CUnit itself.

#include <CUnit/Basic.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace {

bool fails_now(const char* call, unsigned& calls)
{
    ++calls;
    const char* setting = std::getenv("CUNIT_FAIL");
    char failing_call[64] = "";
    unsigned failing_nth = 0;
    int code = 0;
    if (setting == nullptr ||
        std::sscanf(setting, "%63s %u %d", failing_call, &failing_nth, &code) != 3 ||
        std::strcmp(failing_call, call) != 0 || failing_nth != calls) {
        return false;
    }
    CU_set_error(static_cast<CU_ErrorCode>(code));
    return true;
}

// CUnit's own definition of a call that this file stands in for.
template <typename Function> Function framework(const char* name)
{
    // dlsym returns functions as void*, which only a reinterpret_cast turns back into one.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name)); // NOLINT(*-reinterpret-cast)
}

} // namespace

// The parameters are named as in CUnit's declarations.

CU_ErrorCode CU_initialize_registry()
{
    static unsigned calls = 0;
    if (fails_now("CU_initialize_registry", calls)) {
        return CU_get_error();
    }
    return framework<CU_ErrorCode (*)()>("CU_initialize_registry")();
}

CU_pSuite CU_add_suite(const char* strName, CU_InitializeFunc pInit, CU_CleanupFunc pClean)
{
    static unsigned calls = 0;
    if (fails_now("CU_add_suite", calls)) {
        return nullptr;
    }
    using AddSuite = CU_pSuite (*)(const char*, CU_InitializeFunc, CU_CleanupFunc);
    return framework<AddSuite>("CU_add_suite")(strName, pInit, pClean);
}

CU_pTest CU_add_test(CU_pSuite pSuite, const char* strName, CU_TestFunc pTestFunc)
{
    static unsigned calls = 0;
    if (fails_now("CU_add_test", calls)) {
        return nullptr;
    }
    using AddTest = CU_pTest (*)(CU_pSuite, const char*, CU_TestFunc);
    return framework<AddTest>("CU_add_test")(pSuite, strName, pTestFunc);
}

CU_ErrorCode CU_basic_run_tests()
{
    static unsigned calls = 0;
    if (fails_now("CU_basic_run_tests", calls)) {
        return CU_get_error();
    }
    return framework<CU_ErrorCode (*)()>("CU_basic_run_tests")();
}
