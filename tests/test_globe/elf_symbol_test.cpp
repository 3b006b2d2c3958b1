// SPDX-License-Identifier: MIT
//
// The ELF reader that finds a table's bytes in a built program: 64-bit images as on the host,
// 32-bit ones as for the device, and the files it must refuse instead of misreading.

#include "elf_symbol.h"
#include "suite_runner.h"

#include <cstdio>
#include <cstring>
#include <elf.h>
#include <string>
#include <vector>

namespace {

// A small ELF image with the records of one class: a .data section at 0x1000 holding the object
// "table" at 0x1004 (8 bytes), a .bss section holding "zeroed", and the symbol and string tables.
template <typename Header, typename Section, typename Symbol>
std::vector<unsigned char> small_image(unsigned char elf_class)
{
    // The leading null byte makes offset 0 the empty name, so "table" starts at offset 1 and
    // "zeroed" at 7, the st_name values used below.
    const char names[] = "\0table\0zeroed";
    // The parts follow one another without padding: in the 64-bit image the header takes bytes 0
    // to 63, the data 64 to 79, the 14 bytes of names 80 to 93, and the symbols start at 94. That
    // offset is not aligned for a symbol record, so the records are built as locals and copied in
    // with memcpy.
    const std::size_t data_at = sizeof(Header);
    const std::size_t data_size = 16;
    const std::size_t names_at = data_at + data_size;
    const std::size_t symbols_at = names_at + sizeof names;
    const std::size_t sections_at = symbols_at + 3 * sizeof(Symbol);
    std::vector<unsigned char> image(sections_at + 5 * sizeof(Section));

    Header header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = elf_class;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_shoff = sections_at;
    header.e_shentsize = sizeof(Section);
    header.e_shnum = 5;
    std::memcpy(image.data(), &header, sizeof header);

    // Entry 0 stays zeroed here and in the symbol table, because ELF reserves index 0 for
    // undefined; the real entries start at 1.
    Section sections[5]{};
    sections[1].sh_type = SHT_PROGBITS; // .data
    sections[1].sh_addr = 0x1000;
    sections[1].sh_offset = data_at;
    sections[1].sh_size = data_size;
    sections[2].sh_type = SHT_SYMTAB;
    sections[2].sh_offset = symbols_at;
    sections[2].sh_size = 3 * sizeof(Symbol);
    // A symbol table refers to its string table by section index.
    sections[2].sh_link = 3;
    sections[3].sh_type = SHT_STRTAB;
    sections[3].sh_offset = names_at;
    sections[3].sh_size = sizeof names;
    sections[4].sh_type = SHT_NOBITS; // .bss
    sections[4].sh_addr = 0x2000;
    // An SHT_NOBITS section has a size in memory but no bytes in the file, so sh_offset stays 0
    // and the image holds nothing for it.
    sections[4].sh_size = 8;
    std::memcpy(image.data() + sections_at, sections, sizeof sections);

    // Both classes put the symbol's type in the low four bits of st_info.
    Symbol symbols[3]{};
    symbols[1].st_name = 1;
    symbols[1].st_info = STT_OBJECT | (STB_GLOBAL << 4);
    symbols[1].st_shndx = 1;
    // An address becomes a file offset through its section: 0x1004 - 0x1000 + sh_offset is 64 + 4
    // = 68 in the 64-bit image and 52 + 4 = 56 in the 32-bit one.
    symbols[1].st_value = 0x1004;
    symbols[1].st_size = 8;
    symbols[2].st_name = 7;
    symbols[2].st_info = STT_OBJECT | (STB_GLOBAL << 4);
    symbols[2].st_shndx = 4;
    symbols[2].st_value = 0x2000;
    symbols[2].st_size = 8;
    std::memcpy(image.data() + symbols_at, symbols, sizeof symbols);
    std::memcpy(image.data() + names_at, names, sizeof names);
    return image;
}

std::vector<unsigned char> image_32()
{
    // The class byte must agree with the record types, whose sizes and field order differ between
    // the classes.
    return small_image<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym>(ELFCLASS32);
}

std::vector<unsigned char> image_64()
{
    return small_image<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym>(ELFCLASS64);
}

void test_finds_an_object_in_a_64_bit_image()
{
    const SymbolBytes table = find_symbol_bytes(image_64(), "table");
    CU_ASSERT(table.found);
    CU_ASSERT_EQUAL(table.offset, sizeof(Elf64_Ehdr) + 4);
    CU_ASSERT_EQUAL(table.size, 8U);
}

void test_finds_an_object_in_a_32_bit_image()
{
    const SymbolBytes table = find_symbol_bytes(image_32(), "table");
    CU_ASSERT(table.found);
    CU_ASSERT_EQUAL(table.offset, sizeof(Elf32_Ehdr) + 4);
    CU_ASSERT_EQUAL(table.size, 8U);
}

struct Refusal {
    const char* what;
    std::vector<unsigned char> image;
    const char* name;
    const char* problem;
};

// Changes its own copy of the image; the index is unchecked, so it must lie inside the image.
std::vector<unsigned char> with_byte(std::vector<unsigned char> image, std::size_t at,
                                     unsigned char value)
{
    image[at] = value;
    return image;
}

std::vector<unsigned char> cut_short(std::vector<unsigned char> image, std::size_t size)
{
    image.resize(size);
    return image;
}

void test_refuses_what_it_cannot_read()
{
    // Each damaged image departs from a readable one in one way: index 1 is the 'E' of the magic
    // number, and 20 bytes keep the 16 identification bytes but not the whole header. The last two
    // images are intact and only the name asked for is at fault; "tab" is a prefix of "table", so
    // matching by prefix would wrongly find it.
    const Refusal refusals[] = {
        {"big-endian", with_byte(image_32(), EI_DATA, ELFDATA2MSB), "table",
         "a big-endian ELF file, which this reader does not read"},
        {"unknown byte order", with_byte(image_64(), EI_DATA, 7), "table",
         "an ELF file of unknown byte order"},
        {"unknown class", with_byte(image_64(), EI_CLASS, 7), "table",
         "an ELF file of unknown class 7"},
        {"not ELF", with_byte(image_64(), 1, 'X'), "table", "not an ELF file"},
        {"empty", {}, "table", "not an ELF file"},
        {"cut short", cut_short(image_64(), 20), "table", "the ELF header is cut short"},
        {"no bytes in the file", image_64(), "zeroed", "no object zeroed with bytes in the file"},
        {"no such object", image_32(), "tab", "no object tab with bytes in the file"},
    };
    for (const Refusal& refusal : refusals) {
        const SymbolBytes bytes = find_symbol_bytes(refusal.image, refusal.name);
        CU_ASSERT(!bytes.found);
        // The exact reason is compared, so a refusal on other grounds fails too. CU_FAIL is not
        // fatal, so the remaining cases still run.
        if (bytes.problem != refusal.problem) {
            std::fprintf(stderr, "%s: \"%s\"\n", refusal.what, bytes.problem.c_str());
            CU_FAIL("the reader gave another reason");
        }
    }
}

const named_test tests[] = {
    {"finds an object in a 64-bit image", test_finds_an_object_in_a_64_bit_image},
    {"finds an object in a 32-bit image", test_finds_an_object_in_a_32_bit_image},
    {"refuses, with its reason, what it cannot read", test_refuses_what_it_cannot_read},
};

} // namespace

int main()
{
    return run_suite("ELF symbol reader", tests, sizeof tests / sizeof tests[0]);
}
