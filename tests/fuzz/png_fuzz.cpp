// SPDX-License-Identifier: MIT
//
// libFuzzer harness for the PNG picture reader: any bytes, read as each shape globe_tables knows
// and as a tiny one, must give either a picture of exactly that shape, which reads back from its
// own PNG, or a problem that says what is wrong; never a read outside the input, and never more
// memory than the shape's largest size allows.

#include "png_picture.h"

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): libFuzzer's bytes as chars
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const PictureShape shapes[] = {{"tiny", 2, 3}, {"banner", 16, 100}, {"globe picture", 32, 200}};
    for (const PictureShape& shape : shapes) {
        Picture picture;
        if (const std::optional<Problem> problem = read_png_picture(bytes, shape, picture)) {
            check(!problem->text.empty() && picture.empty());
            continue;
        }
        check(picture.size() == static_cast<std::size_t>(shape.rows));
        for (const std::string& row : picture) {
            check(row.size() == static_cast<std::size_t>(shape.columns));
            check(row.find_first_not_of("#.") == std::string::npos);
        }
        const Result<std::string> png =
            write_png_picture(shape.rows, shape.columns, 1, [&](int row, int column) {
                return picture[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] ==
                       '#';
            });
        check(png.ok());
        Picture again;
        check(!read_png_picture(png.value(), shape, again) && again == picture);
    }
    return 0;
}
