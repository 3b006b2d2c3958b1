// SPDX-License-Identifier: MIT
//
// libFuzzer harness for the generated-table files: any bytes, read as a generated file, give
// values only when writing those values back gives the same bytes; and values made of the bytes,
// written, are read back as they were. Never a read outside a text, whatever it holds.

#include "generated_tables.h"

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// The module's file, as globe_tables writes it: so the repository's globe/globe_data.inc is an
// input the reader takes.
const GeneratedFile file{
    "globe/globe_data.inc",
    "The module's display data, included by globe.cpp and declared in globe_data.h. Each entry\n"
    "is a column value: bit b lights row b of the band, bit 0 at the top.",
    {
        {"globe1", "const int32_t globe1[globe_columns]", "The globe picture's rows 0 to 15.", 1,
         0},
        {"globe2", "const int32_t globe2[globe_columns]",
         "The globe picture's rows 16 to 31: bit 0 is the row directly below globe1's bit 15.", 1,
         16},
        {"w", "const int32_t w[banner_columns]",
         "The banner: the low byte draws its upper line, the high byte its lower line.", 0, 0},
    }};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(data, data + size);
    const std::optional<TableValues> read = read_generated(file, text);
    if (read) {
        check(is_generated(text) && read->size() == file.tables.size());
        check(generated_text(file, text.substr(0, text.find('\n')), *read) == text);
    }

    // The bytes as the tables' values: the first byte gives the tables' length (1 to 64), the
    // rest two bytes a value (0 past their end), a column of 16 rows: 0 to 65535.
    if (size < 1) {
        return 0;
    }
    TableValues values(file.tables.size());
    const std::size_t length = data[0] % 64 + 1;
    std::size_t at = 1;
    for (std::size_t t = 0; t < values.size(); ++t) {
        while (values[t].size() < length) {
            std::uint16_t value = 0;
            const std::size_t taken = size - at < 2 ? size - at : 2;
            std::memcpy(&value, data + at, taken);
            at += taken;
            values[t].push_back(value);
        }
    }
    const std::string written = generated_text(
        file, generated_line({"globe/pictures/globe.txt"}, std::string(64, '0')), values);
    check(is_generated(written));
    const std::optional<TableValues> back = read_generated(file, written);
    check(back && *back == values);
    return 0;
}
