// SPDX-License-Identifier: MIT
//
// What went wrong, as the host tools' units report it: the file, where in it, and what. Units
// return one of these and print nothing; only a program's main writes messages, adding its own
// name, and picks the exit status.
#ifndef PROBLEM_H
#define PROBLEM_H

#include <string>

struct Problem {
    std::string path; // the file, as messages show it; empty when the problem is not a file's
    int line = 0;     // counted from 1; 0 when the problem is the whole file's
    int column = 0;   // counted from 1; 0 when the problem is the whole line's
    std::string text; // what is wrong, starting in lower case: "cannot open ..."

    // "PATH:LINE:COLUMN: TEXT", leaving out what is not known ("LINE:COLUMN: TEXT" without a
    // path).
    std::string message() const
    {
        std::string shown = path;
        if (line > 0) {
            shown += (path.empty() ? "" : ":") + std::to_string(line);
            if (column > 0) {
                shown += ':' + std::to_string(column);
            }
        }
        return shown.empty() ? text : shown + ": " + text;
    }
};

#endif
