// SPDX-License-Identifier: MIT

#include "cunit_report.h"

#include <cstdio>
#include <sstream>

namespace {

bool starts_with(const std::string& text, const std::string& prefix)
{
    // compare stops at the end of `text`, so a text shorter than the prefix is simply unequal.
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

CunitReport read_cunit_report(const std::string& out)
{
    // Lines look like this (CUnit 2.1):
    //   "  Test: test of led(int) ...FAILED"
    //   "    1. /path/file.cpp:47  - l2 == (globe1t[k]+globe2t[k])"
    //   "             asserts    616    616    614      2      n/a"
    CunitReport report;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const std::string::size_type start = line.find_first_not_of(' ');
        if (start == std::string::npos) {
            continue;
        }
        const std::string text = line.substr(start);
        // The last " ..." is taken, so a test name that itself contains one stays whole.
        const std::string::size_type dots = text.rfind(" ...");
        if (starts_with(text, "Test: ") && dots != std::string::npos) {
            ReportedTest test;
            // In "Test: test of led(int) ...FAILED" the dots are found at 22, so the name is the
            // 16 characters from 6 and the result starts at 26.
            test.name = text.substr(6, dots - 6);
            test.passed = text.compare(dots + 4, std::string::npos, "passed") == 0;
            report.tests.push_back(test);
            continue;
        }
        const std::string::size_type dash = text.find("  - ");
        // A numbered failure belongs to the test named last before it; without one there is
        // nothing to attach it to, and the line is passed over.
        if (!report.tests.empty() && text[0] >= '1' && text[0] <= '9' &&
            dash != std::string::npos) {
            // Cut at the first separator, so a condition that contains another is kept whole.
            report.tests.back().failed_conditions.push_back(text.substr(dash + 4));
            continue;
        }
        if (starts_with(text, "asserts ")) {
            // The fifth column may be "n/a" and is not read. A number that cannot be converted
            // ends the scan, leaving the remaining fields as they were, -1 at first.
            std::sscanf(text.c_str(), "asserts %d %d %d %d", &report.asserts_total,
                        &report.asserts_ran, &report.asserts_passed, &report.asserts_failed);
        }
    }
    return report;
}

std::vector<std::string> failed_conditions(const CunitReport& report)
{
    std::vector<std::string> all;
    for (const ReportedTest& test : report.tests) {
        all.insert(all.end(), test.failed_conditions.begin(), test.failed_conditions.end());
    }
    return all;
}
