// SPDX-License-Identifier: MIT

#include "png_picture.h"

#include <png.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Converts between PNG bytes and rows of '#' and '.', one character an LED. Reading runs in stages
// that depend on their order: the chunks are walked and their checksums compared, the header's
// size is matched to the shape, and only then does libpng decode into RGBA pixels, which are
// reduced square by square to characters. Each stage reports through the caller's Problem and
// stops the read by returning false or a scale of 0. Writing goes the other way, filling an RGB
// buffer from a callback and encoding it in memory.
const unsigned char signature[8] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a};

// Reads four bytes with the highest first, as PNG stores its numbers: 00 00 01 90 gives 400. The
// caller must have made sure that at + 4 is within `bytes`. The cast matters where char is signed,
// since a byte of 0x90 would otherwise set all the higher bits.
std::uint32_t word_at(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// The CRC-32 that PNG chunks carry, over the bytes from `start` up to but not including `end`.
std::uint32_t crc_of(const std::string& bytes, std::size_t start, std::size_t end)
{
    // Built on the first call and kept: entry n is what eight single-bit steps make of n, so the
    // loop below can take a whole byte at a time. For n = 128, seven shifts leave 1 and the eighth
    // step gives 0xedb88320.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> entries{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1U) != 0 ? 0xedb88320U ^ (c >> 1) : c >> 1;
            }
            entries[n] = c;
        }
        return entries;
    }();
    std::uint32_t crc = 0xffffffffU;
    for (std::size_t i = start; i < end; ++i) {
        crc = table[(crc ^ static_cast<unsigned char>(bytes[i])) & 0xffU] ^ (crc >> 8);
    }
    return crc ^ 0xffffffffU;
}

// The IHDR fields that decide whether a picture is taken. The colour type is not kept, because
// libpng converts each form to RGBA.
struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int depth = 0;
    int interlace = 0;
};

// Returns false so that a check can fill in the problem and leave in one statement. The path is
// not touched, and line and column go back to 0 unless given.
bool refuse(Problem& problem, const std::string& text, int line = 0, int column = 0)
{
    problem.line = line;
    problem.column = column;
    problem.text = text;
    return false;
}

// Walks the file's chunks to its IEND: each whole, with its checksum right, the header first.
bool read_header(const std::string& bytes, Header& header, Problem& problem)
{
    if (!is_png(bytes)) {
        return refuse(problem, "not a PNG file: it does not start with the PNG signature");
    }
    const std::string truncated = "the PNG file is truncated: it ends before its IEND chunk";
    bool have_header = false;
    bool have_data = false;
    for (std::size_t at = 8;;) {
        // `at` never passes the end of `bytes`: is_png has assured the first 8 bytes, and each
        // step forward is checked against the size first. So this unsigned subtraction cannot
        // wrap.
        if (bytes.size() - at < 8) {
            return refuse(problem, truncated);
        }
        const std::uint32_t length = word_at(bytes, at);
        const std::string type = bytes.substr(at + 4, 4);
        // PNG limits a chunk's length to 31 bits. Checking it first also keeps 12 + length from
        // wrapping where size_t has 32 bits.
        if (length > 0x7fffffffU) {
            return refuse(problem, "the PNG file is damaged: chunk " + type + " declares " +
                                       std::to_string(length) + " bytes");
        }
        // A chunk is 12 bytes more than its data: length, type and checksum, 4 each. IHDR, with 13
        // bytes of data, takes 25, so the next chunk starts at 33.
        if (bytes.size() - at < 12 + static_cast<std::size_t>(length)) {
            return refuse(problem, truncated);
        }
        // The checksum covers the type and the data but not the length field, hence the start at
        // at + 4.
        if (crc_of(bytes, at + 4, at + 8 + length) != word_at(bytes, at + 8 + length)) {
            return refuse(problem,
                          "the PNG file is damaged: chunk " + type + " has a wrong checksum");
        }
        // The length of 13 is what makes the fixed offsets below, up to at + 20, lie inside this
        // chunk's data.
        if (!have_header && (type != "IHDR" || length != 13)) {
            return refuse(problem,
                          "the PNG file is damaged: it does not start with its header (IHDR)");
        }
        if (!have_header) {
            header.width = word_at(bytes, at + 8);
            header.height = word_at(bytes, at + 12);
            header.depth = static_cast<unsigned char>(bytes[at + 16]);
            header.interlace = static_cast<unsigned char>(bytes[at + 20]);
            have_header = true;
        }
        have_data = have_data || type == "IDAT";
        at += 12 + static_cast<std::size_t>(length);
        // The walk ends here, so bytes after IEND are not looked at.
        if (type == "IEND") {
            break;
        }
    }
    if (!have_data) {
        return refuse(problem, "the PNG file is damaged: it has no image data (IDAT)");
    }
    return true;
}

// The side of an LED's square in pixels, from the header alone; 0 when the file is refused.
int scale_of(const Header& header, const PictureShape& shape, Problem& problem)
{
    const auto columns = static_cast<std::uint32_t>(shape.columns);
    const auto rows = static_cast<std::uint32_t>(shape.rows);
    const std::uint32_t scale = header.width / columns;
    // For 200 x 32 LEDs, 400 x 64 pixels give a scale of 2, while 400 x 32 fail on the height. A
    // width of 0 divides evenly and is caught by scale < 1. The limit on scale is tested before
    // rows * scale is computed.
    if (header.width % columns != 0 || scale < 1 ||
        scale > static_cast<std::uint32_t>(largest_png_scale) || header.height != rows * scale) {
        refuse(problem, "the PNG is " + std::to_string(header.width) + " x " +
                            std::to_string(header.height) + " pixels; the " + shape.name + " is " +
                            std::to_string(shape.columns) + " x " + std::to_string(shape.rows) +
                            " LEDs: draw it at that size, or with each LED a square of N x N "
                            "pixels, N up to " +
                            std::to_string(largest_png_scale));
        return 0;
    }
    if (header.depth == 16) {
        refuse(problem, "the PNG has 16 bits a channel: save it with 8");
        return 0;
    }
    if (header.interlace != 0) {
        refuse(problem, "the PNG is interlaced: save it without interlacing");
        return 0;
    }
    return static_cast<int>(scale);
}

// Whether the LED at (row, column), a scale x scale square of the RGBA pixels, is opaque and of
// one colour; says which it is not.
bool check_square(const std::vector<unsigned char>& pixels, std::size_t width, int scale, int row,
                  int column, Problem& problem)
{
    const auto side = static_cast<std::size_t>(scale);
    const std::size_t left = static_cast<std::size_t>(column) * side;
    const std::size_t top = static_cast<std::size_t>(row) * side;
    // Index of the square's top left pixel, 4 bytes a pixel; the others are compared with it.
    const std::size_t first = (top * width + left) * 4;
    for (std::size_t y = top; y < top + side; ++y) {
        for (std::size_t x = left; x < left + side; ++x) {
            const std::size_t at = (y * width + x) * 4;
            if (pixels[at + 3] != 255) {
                std::string text = "the LED's pixel is not opaque (alpha ";
                text += std::to_string(pixels[at + 3]);
                text += "): save the picture without transparency";
                // The position is the LED's, counted from 1, not the pixel's: it matches the line
                // and column of the text form.
                return refuse(problem, text, row + 1, column + 1);
            }
            if (std::memcmp(&pixels[at], &pixels[first], 3) != 0) {
                const std::string n = std::to_string(scale);
                std::string text = "the LED's ";
                text += n;
                text += " x ";
                text += n;
                text += " square is not of one colour";
                return refuse(problem, text, row + 1, column + 1);
            }
        }
    }
    return true;
}

// The picture in RGBA pixels, `width` pixels a line, each LED a scale x scale square.
bool picture_from_pixels(const std::vector<unsigned char>& pixels, std::size_t width,
                         const PictureShape& shape, int scale, Picture& picture, Problem& problem)
{
    const auto side = static_cast<std::size_t>(scale);
    for (int row = 0; row < shape.rows; ++row) {
        std::string line;
        for (int column = 0; column < shape.columns; ++column) {
            if (!check_square(pixels, width, scale, row, column, problem)) {
                // Drops the rows already added, so a refused picture is not left half filled.
                picture.clear();
                return false;
            }
            const std::size_t first = (static_cast<std::size_t>(row) * side * width +
                                       static_cast<std::size_t>(column) * side) *
                                      4;
            // The weights add up to 1000, so the threshold of 128000 is a luma of 128 without any
            // rounding. png_lit comes to 209159 and png_unlit to 41368. One pixel is enough, as
            // check_square has found the square uniform.
            const long luma =
                299L * pixels[first] + 587L * pixels[first + 1] + 114L * pixels[first + 2];
            line += luma >= 128000 ? '#' : '.';
        }
        picture.push_back(line);
    }
    return true;
}

} // namespace

// The problem is dropped: callers learn only that the scale is 0.
int png_picture_scale(const std::string& bytes, const PictureShape& shape)
{
    Header header;
    Problem problem;
    return read_header(bytes, header, problem) ? scale_of(header, shape, problem) : 0;
}

bool is_png(const std::string& bytes)
{
    // The size is tested first so that memcmp does not read past a short string.
    return bytes.size() >= sizeof signature &&
           std::memcmp(bytes.data(), signature, sizeof signature) == 0;
}

bool read_png_picture(const std::string& bytes, const PictureShape& shape, Picture& picture,
                      Problem& problem)
{
    picture.clear();
    Header header;
    if (!read_header(bytes, header, problem)) {
        return false;
    }
    const int scale = scale_of(header, shape, problem);
    if (scale == 0) {
        return false;
    }

    // libpng's simplified interface turns every form (palette, grey, low bit depths, alpha and
    // tRNS) into 8-bit RGBA.
    png_image image;
    // libpng needs the structure zeroed and its version set before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    const std::string damaged = "the PNG file is damaged: its image data cannot be decoded";
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
        return refuse(problem, damaged);
    }
    // Must come after the begin call, which sets the file's own format, and before PNG_IMAGE_SIZE,
    // which counts the channels of the format asked for.
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows packed without padding, which the (y * width + x) * 4 indexing
    // relies on.
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return refuse(problem, damaged);
    }

    png_image_free(&image);
    return picture_from_pixels(pixels, header.width, shape, scale, picture, problem);
}

bool write_png_picture(int rows, int columns, int scale,
                       const std::function<bool(int row, int column)>& lit, std::string& png,
                       Problem& problem)
{
    const std::size_t width = static_cast<std::size_t>(columns) * static_cast<std::size_t>(scale);
    const std::size_t height = static_cast<std::size_t>(rows) * static_cast<std::size_t>(scale);
    std::vector<unsigned char> pixels(width * height * 3);
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            // Integer division maps pixels to LEDs: at scale 3, pixel rows 0 to 2 are LED row 0
            // and 3 to 5 are row 1. `lit` is called for each pixel, so scale x scale times an LED,
            // and should give the same answer each time.
            const unsigned char* colour =
                lit(static_cast<int>(y) / scale, static_cast<int>(x) / scale) ? png_lit : png_unlit;
            std::memcpy(&pixels[(y * width + x) * 3], colour, 3);
        }
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // A libpng macro, which takes `image` and `size` by name and sets `size` to the bytes the
    // encoded file needs.
    if (png_image_write_get_memory_size(image, size, 0, pixels.data(), 0, nullptr) == 0) {
        problem.text = std::string("cannot encode the PNG: ") + image.message;
        return false;
    }
    png.assign(size, '\0');
    if (png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, nullptr) == 0) {
        problem.text = std::string("cannot encode the PNG: ") + image.message;
        return false;
    }
    // The second call sets `size` to the bytes it wrote, so the string ends where the PNG does.
    png.resize(size);
    return true;
}
