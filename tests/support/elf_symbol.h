// SPDX-License-Identifier: MIT
//
// Finds where an object's bytes lie in an ELF file, so that a test can change one table entry of a
// built program without rebuilding it.
#ifndef ELF_SYMBOL_H
#define ELF_SYMBOL_H

#include <cstddef>
#include <string>
#include <vector>

struct SymbolBytes {
    bool found = false;
    std::size_t offset = 0; // in the file
    std::size_t size = 0;
    std::string problem; // why it was not found
};

// Looks `name` up in the symbol table of a little-endian ELF image, 32-bit (as for the device) or
// 64-bit (as on the host). Not found when the image is no such file, has no symbol table, or does
// not store the object's bytes (as in .bss); `problem` then says which.
SymbolBytes find_symbol_bytes(const std::vector<unsigned char>& image, const std::string& name);

#endif
