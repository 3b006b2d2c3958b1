// SPDX-License-Identifier: MIT
//
// What the three tools share of their command lines: options read with getopt_long (--opt=value
// and --opt value, "--" ends the options), the same messages for what is wrong with them, the
// version they answer --version with, and the one table of exit statuses their --help shows.
#ifndef COMMAND_LINE_H
#define COMMAND_LINE_H

#include "problem.h"

#include <string>
#include <vector>

// The exit statuses of show_globe, globe_tables and display_watch.
enum ExitStatus : int {
    status_done = 0,        // done; globe_tables --check: the files match; display_watch: no fault
    status_found = 1,       // globe_tables --check: entries differ; display_watch: faults
    status_failed = 2,      // bad arguments or input, or a failure; globe_tables changed no file
    status_changed_but = 3, // globe_tables changed the files, or some, and a later step failed
};

// The table of the statuses above, as every tool's --help ends.
extern const char* const exit_status_help;

// "PROGRAM (LED globe display module) 1.2.0\n": the module's version, from globe.h.
std::string version_text(const char* program);

// One option of a tool: --NAME, or --NAME VALUE (--NAME=VALUE) when it takes a value.
struct KnownOption {
    const char* name;  // without the dashes: "png"
    const char* takes; // what its value is, for "--png takes ...": "the name of the file to
                       // write"; null for an option that takes none
};

struct GivenOption {
    const KnownOption* known;
    std::string value; // empty for an option that takes none
};

struct Arguments {
    std::vector<GivenOption> options;  // in the order given
    std::vector<std::string> operands; // the other arguments, all of those after "--" among them
};

// Reads argv[1] on by the options a tool knows. Options and operands may come in any order; "--"
// ends the options. What is wrong is the problem, with the text every tool gives: an unknown
// option, an option without its value (an empty value is none), a value for an option that takes
// none, an option given twice, or a beginning of a name that several names share. A unique
// beginning of a name stands for the name, as with every program that getopt_long reads for.
Result<Arguments> read_arguments(int argc, char** argv, const std::vector<KnownOption>& known);

// The problem of an argument that is no option, where the tool takes none or no more.
Problem unexpected_argument(const std::string& argument);

#endif
