// SPDX-License-Identifier: MIT

#include "elf_symbol.h"

#include <cstring>
#include <elf.h>

namespace {

// The record types of one ELF class.
struct Elf32 {
    using Header = Elf32_Ehdr;
    using Section = Elf32_Shdr;
    using Symbol = Elf32_Sym;
    static unsigned char type(const Symbol& symbol)
    {
        return ELF32_ST_TYPE(symbol.st_info);
    }
};

struct Elf64 {
    using Header = Elf64_Ehdr;
    using Section = Elf64_Shdr;
    using Symbol = Elf64_Sym;
    static unsigned char type(const Symbol& symbol)
    {
        return ELF64_ST_TYPE(symbol.st_info);
    }
};

// Copies a record out of the image, after checking that it lies inside it. The records are read in
// the host's byte order, which is why only little-endian images are read.
template <typename T>
bool read_at(const std::vector<unsigned char>& image, std::size_t at, T& value)
{
    // Subtracting after the first test avoids computing `at + sizeof value`, which could wrap
    // around for a huge offset from a damaged file and pass as a small one.
    if (at > image.size() || image.size() - at < sizeof value) {
        return false;
    }
    // Copied rather than read through a cast pointer, as nothing guarantees that the offset is
    // aligned for the record type.
    std::memcpy(&value, image.data() + at, sizeof value);
    return true;
}

template <typename Class>
bool read_section(const std::vector<unsigned char>& image, const typename Class::Header& header,
                  std::size_t index, typename Class::Section& section)
{
    // The bound also turns away reserved indexes, such as SHN_ABS for a symbol that belongs to no
    // section, as long as the file has fewer sections than that number.
    return index < header.e_shnum &&
           read_at(image, header.e_shoff + index * sizeof(typename Class::Section), section);
}

// Compares the terminating null too, so looking for "globe1" does not match "globe1t". The strict
// size test leaves room for that extra byte.
bool string_at_is(const std::vector<unsigned char>& image, std::size_t at, const std::string& text)
{
    return at < image.size() && image.size() - at > text.size() &&
           std::memcmp(image.data() + at, text.c_str(), text.size() + 1) == 0;
}

// Walks the sections for symbol tables and the entries of each for a data object called `name`,
// then turns its address into a file offset. The first match ends the search, even when its bytes
// turn out to lie outside the file.
template <typename Class>
SymbolBytes find_in(const std::vector<unsigned char>& image, const std::string& name)
{
    SymbolBytes result;
    typename Class::Header header{};
    if (!read_at(image, 0, header)) {
        result.problem = "the ELF header is cut short";
        return result;
    }
    bool has_symbols = false;
    for (std::size_t s = 0; s < header.e_shnum; ++s) {
        typename Class::Section symbols{};
        typename Class::Section names{};
        // For a symbol table, sh_link is the index of the string table that holds its names.
        if (!read_section<Class>(image, header, s, symbols) || symbols.sh_type != SHT_SYMTAB ||
            !read_section<Class>(image, header, symbols.sh_link, names)) {
            continue;
        }
        has_symbols = true;
        const std::size_t count = symbols.sh_size / sizeof(typename Class::Symbol);
        for (std::size_t i = 0; i < count; ++i) {
            typename Class::Symbol symbol{};
            typename Class::Section home{};
            // The order matters: the type and name tests need the symbol just read, and the last
            // test needs its home section. A NOBITS section takes up no space in the file, so an
            // object there has no bytes to change.
            if (!read_at(image, symbols.sh_offset + i * sizeof symbol, symbol) ||
                Class::type(symbol) != STT_OBJECT ||
                !string_at_is(image, names.sh_offset + symbol.st_name, name) ||
                !read_section<Class>(image, header, symbol.st_shndx, home) ||
                home.sh_type == SHT_NOBITS) {
                continue;
            }
            // st_value is an address in a linked program. With a section at address 0x20000 and
            // file offset 0x1000, a symbol at 0x20040 has its bytes at 0x1040.
            result.offset = home.sh_offset + (symbol.st_value - home.sh_addr);
            result.size = symbol.st_size;
            result.found =
                result.offset <= image.size() && image.size() - result.offset >= result.size;
            if (!result.found) {
                result.problem = "the bytes of " + name + " lie outside the file";
            }
            return result;
        }
    }
    result.problem = has_symbols ? "no object " + name + " with bytes in the file"
                                 : "the ELF file has no symbol table";
    return result;
}

} // namespace

SymbolBytes find_symbol_bytes(const std::vector<unsigned char>& image, const std::string& name)
{
    // The length test comes first because the checks below index into these identification bytes.
    if (image.size() < EI_NIDENT || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0) {
        SymbolBytes not_elf;
        not_elf.problem = "not an ELF file";
        return not_elf;
    }
    if (image[EI_DATA] != ELFDATA2LSB) {
        SymbolBytes big_endian;
        big_endian.problem = image[EI_DATA] == ELFDATA2MSB
                                 ? "a big-endian ELF file, which this reader does not read"
                                 : "an ELF file of unknown byte order";
        return big_endian;
    }
    // The class decides the record layouts, so it has to be known before the rest of the header
    // can be read.
    switch (image[EI_CLASS]) {
    case ELFCLASS32:
        return find_in<Elf32>(image, name);
    case ELFCLASS64:
        return find_in<Elf64>(image, name);
    default:
        SymbolBytes unknown;
        unknown.problem = "an ELF file of unknown class " + std::to_string(image[EI_CLASS]);
        return unknown;
    }
}
