// SPDX-License-Identifier: MIT
//
// Reads the report that CUnit's basic interface writes in verbose mode.
#ifndef CUNIT_REPORT_H
#define CUNIT_REPORT_H

#include <string>
#include <vector>

struct ReportedTest {
    std::string name;
    bool passed = false;
    std::vector<std::string> failed_conditions; // in the order the checks failed
};

struct CunitReport {
    std::vector<ReportedTest> tests; // in the order they ran
    // The "asserts" row of the run summary; -1 where the report has none.
    int asserts_total = -1;
    int asserts_ran = -1;
    int asserts_passed = -1;
    int asserts_failed = -1;
};

CunitReport read_cunit_report(const std::string& out);

// The failed conditions of all tests, in report order.
std::vector<std::string> failed_conditions(const CunitReport& report);

#endif
