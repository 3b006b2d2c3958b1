// SPDX-License-Identifier: MIT
//
// libFuzzer harness for the picture parser: any bytes, read as each shape globe_tables knows and
// as a tiny one, must give either a picture of exactly that shape, which reads back from its own
// text, or a problem with a line and column; never a read outside the input.

#include "picture_file.h"

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): libFuzzer's bytes as chars
    const std::string text(reinterpret_cast<const char*>(data), size);
    const PictureShape shapes[] = {{"tiny", 2, 3}, {"banner", 16, 100}, {"globe picture", 32, 200}};
    for (const PictureShape& shape : shapes) {
        Picture picture;
        if (const std::optional<Problem> problem = parse_picture(text, shape, picture)) {
            check(problem->line >= 1 && problem->column >= 1 && !problem->text.empty());
            continue;
        }
        check(picture.size() == static_cast<std::size_t>(shape.rows));
        for (const std::string& row : picture) {
            check(row.size() == static_cast<std::size_t>(shape.columns));
            check(row.find_first_not_of("#.") == std::string::npos);
        }
        Picture again;
        check(!parse_picture(picture_text(picture), shape, again) && again == picture);
    }
    return 0;
}
