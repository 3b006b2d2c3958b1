// SPDX-License-Identifier: MIT
//
// Runs a copy of a built program with one bit of one table entry changed in its data, to show that
// the program really reads that table and that a changed entry is noticed.
#ifndef CHANGED_PROGRAM_H
#define CHANGED_PROGRAM_H

#include "run_program.h"

#include <string>
#include <vector>

struct TableChange {
    std::string table; // an array of 32-bit entries with external linkage
    int entry;
    int bit; // flipped in that entry
};

// Writes `image` (a whole program file) into the working folder with the change made, runs it with
// `arguments` and `environment` (as run_program takes it) and removes it again. An image for
// another processor is run by `emulator`, a command that takes the image's path as its last
// argument. A change that cannot be made is reported on standard error and gives a run with
// status -1.
ProgramRun run_changed_program(const std::vector<unsigned char>& image, const TableChange& change,
                               const std::vector<std::string>& arguments = {},
                               const std::vector<std::string>& emulator = {},
                               const std::vector<std::string>& environment = {});

// The whole file, or nothing if it cannot be read.
std::vector<unsigned char> read_file(const std::string& path);

#endif
