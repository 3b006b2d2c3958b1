#include "elf_symbol.h"

#include <cstring>
#include <elf.h>

namespace {

// Copies a record out of the image, after checking that it lies inside it.
template <typename T>
bool read_at(const std::vector<unsigned char>& image, std::size_t at, T& value)
{
    if (at > image.size() || image.size() - at < sizeof value) {
        return false;
    }
    std::memcpy(&value, image.data() + at, sizeof value);
    return true;
}

bool read_section(const std::vector<unsigned char>& image, const Elf64_Ehdr& header,
                  std::size_t index, Elf64_Shdr& section)
{
    return index < header.e_shnum &&
           read_at(image, header.e_shoff + index * sizeof(Elf64_Shdr), section);
}

bool string_at_is(const std::vector<unsigned char>& image, std::size_t at, const std::string& text)
{
    return at < image.size() && image.size() - at > text.size() &&
           std::memcmp(image.data() + at, text.c_str(), text.size() + 1) == 0;
}

} // namespace

SymbolBytes find_symbol_bytes(const std::vector<unsigned char>& image, const std::string& name)
{
    SymbolBytes result;
    Elf64_Ehdr header{};
    if (!read_at(image, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64) {
        return result;
    }
    for (std::size_t s = 0; s < header.e_shnum; ++s) {
        Elf64_Shdr symbols{};
        Elf64_Shdr names{};
        if (!read_section(image, header, s, symbols) || symbols.sh_type != SHT_SYMTAB ||
            !read_section(image, header, symbols.sh_link, names)) {
            continue;
        }
        const std::size_t count = symbols.sh_size / sizeof(Elf64_Sym);
        for (std::size_t i = 0; i < count; ++i) {
            Elf64_Sym symbol{};
            Elf64_Shdr home{};
            if (!read_at(image, symbols.sh_offset + i * sizeof(Elf64_Sym), symbol) ||
                ELF64_ST_TYPE(symbol.st_info) != STT_OBJECT ||
                !string_at_is(image, names.sh_offset + symbol.st_name, name) ||
                !read_section(image, header, symbol.st_shndx, home) || home.sh_type == SHT_NOBITS) {
                continue;
            }
            result.offset = home.sh_offset + (symbol.st_value - home.sh_addr);
            result.size = symbol.st_size;
            result.found =
                result.offset <= image.size() && image.size() - result.offset >= result.size;
            return result;
        }
    }
    return result;
}
