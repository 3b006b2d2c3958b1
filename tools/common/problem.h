// SPDX-License-Identifier: MIT
//
// What went wrong, as the host tools' units report it: the file, where in it, and what. A unit
// that gives nothing back returns std::optional<Problem>, empty when all went well; one that gives
// a value returns Result<T>, the value or its Problem. Units print nothing and name no program;
// only a program's main writes messages, adding its own name, and picks the exit status.
#ifndef PROBLEM_H
#define PROBLEM_H

#include <optional>
#include <string>
#include <utility>

struct Problem {
    std::string path; // the file, as messages show it (shown_path); empty when it is no file's
    long line = 0;    // counted from 1; 0 when the problem is the whole file's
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

// A Problem about no file in particular, or about a whole one.
inline Problem problem_of(std::string text, std::string path = {})
{
    return {std::move(path), 0, 0, std::move(text)};
}

// A value of T, or the Problem that kept it from being made. Either converts to it implicitly,
// so a unit returns its value or its problem alike.
template <typename T> class Result {
  public:
    // cppcheck-suppress noExplicitConstructor
    Result(T value) : value_(std::move(value)) {} // NOLINT(google-explicit-constructor)
    // cppcheck-suppress noExplicitConstructor
    Result(Problem problem) : problem_(std::move(problem)) {} // NOLINT(google-explicit-constructor)

    bool ok() const
    {
        return value_.has_value();
    }
    // The value; only when ok().
    T& value()
    {
        return *value_;
    }
    const T& value() const
    {
        return *value_;
    }
    // The problem; only when not ok().
    const Problem& problem() const
    {
        return *problem_;
    }

  private:
    std::optional<T> value_;
    std::optional<Problem> problem_;
};

#endif
