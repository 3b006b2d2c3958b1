// SPDX-License-Identifier: MIT
//
// Standard input, output and error kept open, as careful tools do: a program started with one of
// them closed would otherwise give that number to the next file it opens, and write its report
// into that file.
#ifndef STANDARD_DESCRIPTORS_H
#define STANDARD_DESCRIPTORS_H

struct ClosedDescriptors {
    bool input = false;
    bool output = false;
    bool error = false;
};

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, and says which were. Call it
// first thing in main, before any file is opened.
ClosedDescriptors open_closed_standard_descriptors();

#endif
