// SPDX-License-Identifier: MIT
//
// Runs a program to its end and keeps what it wrote, for tests of whole programs.
#ifndef RUN_PROGRAM_H
#define RUN_PROGRAM_H

#include <string>
#include <vector>

struct ProgramRun {
    int status = -1; // exit status; -1 when the program did not exit by itself (a signal)
    std::string out; // everything written to standard output
    std::string err; // everything written to standard error
};

// Runs argv[0], looked up on PATH when it names no folder, with the given arguments and with
// `environment` ("NAME=value" entries) added to this process's environment. Standard input is
// empty.
//
// A runaway program fails in seconds with little taken: no file it writes may grow past
// run_program_file_limit (it is stopped by SIGXFSZ), and a program still running after `seconds`
// is killed. Either is said on `err`.
constexpr long long run_program_file_limit = 64LL * 1024 * 1024;
// Far above any tool's run in the tests, even under sanitizers or an emulator.
constexpr int run_program_seconds = 30;

// The environment entry ("ASAN_OPTIONS=...") that gives a program built with AddressSanitizer
// this process's own options with `options` ("name=value:...") after them, which take precedence.
// A program built without the sanitizer does not read it.
std::string asan_options_with(const std::string& options);

ProgramRun run_program(const std::vector<std::string>& argv,
                       const std::vector<std::string>& environment = {},
                       int seconds = run_program_seconds);

#endif
