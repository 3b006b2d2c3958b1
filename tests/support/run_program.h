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
ProgramRun run_program(const std::vector<std::string>& argv,
                       const std::vector<std::string>& environment = {});

#endif
