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
};

// Looks `name` up in the symbol table of a 64-bit ELF image. Not found when the image has no symbol
// table, or when the object's bytes are not stored in the file (as in .bss).
SymbolBytes find_symbol_bytes(const std::vector<unsigned char>& image, const std::string& name);

#endif
