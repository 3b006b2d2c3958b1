// SPDX-License-Identifier: MIT
//
// What the fuzzing harnesses share: a check that stops the run where it fails, so that libFuzzer
// keeps the input that broke it, in sanitized builds and others alike.
#ifndef FUZZ_CHECK_H
#define FUZZ_CHECK_H

inline void check(bool holds)
{
    if (!holds) {
        __builtin_trap();
    }
}

#endif
