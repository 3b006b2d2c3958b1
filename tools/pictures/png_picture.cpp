// SPDX-License-Identifier: MIT

#include "png_picture.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

const unsigned char signature[8] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a};

// The image data a file may still hold once its last row is read, in compressed bytes: the end of
// the compressed stream and its checksum need a few; more is data past the rows, which would only
// be inflated to be thrown away.
const std::size_t data_after_rows_allowed = 1024;

const png_uint_32 chunk_IHDR = 0x49484452U;
const png_uint_32 chunk_IDAT = 0x49444154U;

std::uint32_t word_at(const unsigned char* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

// A file's bytes as libpng and zlib take them.
const unsigned char* bytes_of(const std::string& bytes)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the same bytes, unsigned
    return reinterpret_cast<const unsigned char*>(bytes.data());
}

std::string chunk_name(png_uint_32 type)
{
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8) {
        name += static_cast<char>((type >> shift) & 0xffU);
    }
    return name;
}

struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int depth = 0;
    int interlace = 0;
};

// What one read of a file has seen, for the reason of a refusal: libpng says what failed in its
// own words, and these facts say it in the reader's.
struct Reading {
    const std::string* bytes = nullptr;
    std::size_t at = 0;
    bool ran_out = false;
    std::size_t data_after_rows = 0;
    bool data_past_rows = false;
    bool have_header = false;
    Header header;
    unsigned char chunk_header[8] = {};
    std::size_t chunk_start = 0; // where the chunk read last starts, its length's first byte
    std::string error;
};

// libpng's reads, from memory: it says which part of which chunk it reads, and so the reader sees
// the header's fields, each chunk's declared length and image data that go on past the rows.
void read_bytes(png_structp png, png_bytep out, std::size_t length)
{
    auto* reading = static_cast<Reading*>(png_get_io_ptr(png));
    const png_uint_32 where = png_get_io_state(png) & PNG_IO_MASK_LOC;
    // libpng inflates what is left of the image data as it finishes the last row: once the rows
    // are done, more than the stream's end is data past them.
    if (reading->have_header && png_get_current_row_number(png) >= reading->header.height &&
        where == PNG_IO_CHUNK_DATA && png_get_io_chunk_type(png) == chunk_IDAT) {
        reading->data_after_rows += length;
        if (reading->data_after_rows > data_after_rows_allowed) {
            reading->data_past_rows = true;
            png_error(png, "image data past the last row");
        }
    }
    if (reading->bytes->size() - reading->at < length) {
        reading->ran_out = true;
        png_error(png, "read past the end");
    }
    const auto* from = bytes_of(*reading->bytes) + reading->at;
    std::memcpy(out, from, length);
    reading->at += length;
    if (where == PNG_IO_CHUNK_HDR && length == sizeof reading->chunk_header) {
        std::memcpy(reading->chunk_header, from, length);
        reading->chunk_start = reading->at - length;
    }
    if (where == PNG_IO_CHUNK_DATA && length == 13 && png_get_io_chunk_type(png) == chunk_IHDR &&
        !reading->have_header) {
        reading->header.width = word_at(from);
        reading->header.height = word_at(from + 4);
        reading->header.depth = from[8];
        reading->header.interlace = from[12];
        reading->have_header = true;
    }
}

[[noreturn]] void on_error(png_structp png, png_const_charp message)
{
    static_cast<Reading*>(png_get_error_ptr(png))->error = message;
    png_longjmp(png, 1);
}

// libpng reads on past a damaged ancillary chunk, which changes nothing, with a warning; image
// data past the rows is one too, and a reason to refuse.
void on_warning(png_structp png, png_const_charp message)
{
    const std::string text = message;
    if (text.find("Too much image data") != std::string::npos ||
        text.find("Extra compressed data") != std::string::npos ||
        text.find("Too many IDATs") != std::string::npos) {
        static_cast<Reading*>(png_get_error_ptr(png))->data_past_rows = true;
    }
}

// A refusal of the file, at an LED's line and column or of the whole picture; its path is the
// caller's to give.
Problem refusal(std::string text, int line = 0, int column = 0)
{
    return {{}, line, column, std::move(text)};
}

// The side of an LED's square in pixels, from the header alone, or why the file is refused.
Result<int> scale_of(const Header& header, const PictureShape& shape)
{
    const auto columns = static_cast<std::uint32_t>(shape.columns);
    const auto rows = static_cast<std::uint32_t>(shape.rows);
    const std::uint32_t scale = header.width / columns;
    if (header.width % columns != 0 || scale < 1 ||
        scale > static_cast<std::uint32_t>(largest_png_scale) || header.height != rows * scale) {
        return refusal("the PNG is " + std::to_string(header.width) + " x " +
                       std::to_string(header.height) + " pixels; the " + shape.name + " is " +
                       std::to_string(shape.columns) + " x " + std::to_string(shape.rows) +
                       " LEDs: draw it at that size, or with each LED a square of N x N "
                       "pixels, N up to " +
                       std::to_string(largest_png_scale));
    }
    if (header.depth == 16) {
        return refusal("the PNG has 16 bits a channel: save it with 8");
    }
    if (header.interlace != 0) {
        return refusal("the PNG is interlaced: save it without interlacing");
    }
    return static_cast<int>(scale);
}

// Whether the LED at (row, column), a scale x scale square of the RGBA pixels, is opaque and of
// one colour; says which it is not.
std::optional<Problem> check_square(const std::vector<unsigned char>& pixels, std::size_t width,
                                    int scale, int row, int column)
{
    const auto side = static_cast<std::size_t>(scale);
    const std::size_t left = static_cast<std::size_t>(column) * side;
    const std::size_t top = static_cast<std::size_t>(row) * side;
    const std::size_t first = (top * width + left) * 4;
    for (std::size_t y = top; y < top + side; ++y) {
        for (std::size_t x = left; x < left + side; ++x) {
            const std::size_t at = (y * width + x) * 4;
            if (pixels[at + 3] != 255) {
                std::string text = "the LED's pixel is not opaque (alpha ";
                text += std::to_string(pixels[at + 3]);
                text += "): save the picture without transparency";
                return refusal(text, row + 1, column + 1);
            }
            if (std::memcmp(&pixels[at], &pixels[first], 3) != 0) {
                const std::string n = std::to_string(scale);
                std::string text = "the LED's ";
                text += n;
                text += " x ";
                text += n;
                text += " square is not of one colour";
                return refusal(text, row + 1, column + 1);
            }
        }
    }
    return std::nullopt;
}

// The picture in RGBA pixels, `width` pixels a line, each LED a scale x scale square.
std::optional<Problem> picture_from_pixels(const std::vector<unsigned char>& pixels,
                                           std::size_t width, const PictureShape& shape, int scale,
                                           Picture& picture)
{
    const auto side = static_cast<std::size_t>(scale);
    for (int row = 0; row < shape.rows; ++row) {
        std::string line;
        for (int column = 0; column < shape.columns; ++column) {
            if (std::optional<Problem> problem = check_square(pixels, width, scale, row, column)) {
                picture.clear();
                return problem;
            }
            const std::size_t first = (static_cast<std::size_t>(row) * side * width +
                                       static_cast<std::size_t>(column) * side) *
                                      4;
            const long luma =
                299L * pixels[first] + 587L * pixels[first + 1] + 114L * pixels[first + 2];
            line += luma >= 128000 ? '#' : '.';
        }
        picture.push_back(line);
    }
    return std::nullopt;
}

// Whether the chunk being read when libpng stopped has a wrong checksum: libpng checks it at the
// chunk's end, and damaged image data stop the inflation before that.
bool damaged_before_its_checksum(const Reading& reading)
{
    const std::string& bytes = *reading.bytes;
    const std::size_t length = word_at(reading.chunk_header);
    if (reading.at == 0 || length > 0x7fffffffU ||
        bytes.size() - reading.chunk_start < length + 12) {
        return false;
    }
    const auto* chunk = bytes_of(bytes) + reading.chunk_start;
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), chunk + 4, static_cast<uInt>(length + 4));
    return crc != word_at(chunk + 8 + length);
}

const char* const truncated = "the PNG file is truncated: it ends before its IEND chunk";
const char* const undecodable = "the PNG file is damaged: its image data cannot be decoded";
const char* const invalid_header =
    "the PNG file is damaged: its header (IHDR) gives a bit depth, colour type or method that no "
    "PNG has";
// decode's own error for a header that libpng found after another chunk.
const char* const header_not_first = "the header is not the first chunk";

// Why libpng stopped, in the reader's words, from what it said and what the read had seen.
std::string reason_of(png_structp png, const Reading& reading, const PictureShape& shape)
{
    const std::string& error = reading.error;
    const std::string chunk = chunk_name(png_get_io_chunk_type(png));
    const auto said = [&](const char* words) { return error.find(words) != std::string::npos; };
    if (reading.data_past_rows) {
        return png_data_past_rows;
    }
    if (reading.ran_out) {
        return truncated;
    }
    if (said("Not a PNG file") || said("PNG file corrupted by ASCII conversion")) {
        return "not a PNG file: it does not start with the PNG signature";
    }
    if (said("PNG unsigned integer out of range")) {
        return "the PNG file is damaged: chunk " +
               std::string(reading.chunk_header + 4, reading.chunk_header + 8) + " declares " +
               std::to_string(word_at(reading.chunk_header)) + " bytes";
    }
    if (said("CRC error")) {
        return "the PNG file is damaged: chunk " + chunk + " has a wrong checksum";
    }
    if (damaged_before_its_checksum(reading)) {
        return "the PNG file is damaged: chunk " + chunk + " has a wrong checksum";
    }
    if (said("unknown critical chunk") || said("unhandled critical chunk")) {
        return "the PNG file holds the critical chunk " + chunk +
               ", which no picture has: save it as a plain PNG";
    }
    if (reading.have_header) {
        const Result<int> scale = scale_of(reading.header, shape);
        if (!scale.ok()) {
            return scale.problem().text;
        }
    }
    if ((said("IHDR") && !reading.have_header) || said(header_not_first)) {
        return "the PNG file is damaged: it does not start with its header (IHDR)";
    }
    if (said("Invalid IHDR data")) {
        return invalid_header;
    }
    if (chunk == "IEND" && said("out of place")) {
        return "the PNG file is damaged: it has no image data (IDAT)";
    }
    return undecodable;
}

// Decodes the file into 8-bit RGBA rows, with the values as stored: gamma, colour space and ICC
// profile chunks are passed over unread (their checksums still checked), so that they change no
// LED. The rows' room is made by the caller, so that libpng's jump back on an error skips no C++
// object's life. Returns false with `reason` set.
bool decode(const std::string& bytes, const PictureShape& shape, Reading& reading,
            const std::vector<png_bytep>& rows, std::string& reason)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading, on_error, on_warning);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        reason = "cannot read the PNG: out of memory";
        return false;
    }
    reading.bytes = &bytes;
    // NOLINTNEXTLINE(cert-err52-cpp): libpng reports its errors by longjmp; no C++ object lives
    // here.
    if (setjmp(png_jmpbuf(png)) != 0) {
        reason = reason_of(png, reading, shape);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reading, read_bytes);
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_user_limits(png, static_cast<png_uint_32>(shape.columns * largest_png_scale),
                        static_cast<png_uint_32>(shape.rows * largest_png_scale));
    png_set_chunk_malloc_max(png, largest_png_file);
    png_read_info(png, info);
    if (png_get_image_height(png, info) != rows.size()) {
        // The header said no size of the shape (reason_of says which, from the header), or a size
        // of it from after another chunk, where the caller found no header. The Problem ends
        // before libpng jumps back.
        bool found_after_another = false;
        if (rows.empty()) {
            found_after_another = scale_of(reading.header, shape).ok();
        }
        png_error(png, found_after_another ? header_not_first : "a size of another shape");
    }
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<std::size_t>(reading.header.width) * 4) {
        png_error(png, "not 8-bit RGBA after the transformations");
    }
    for (png_bytep row : rows) {
        png_read_row(png, row, nullptr);
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    if (reading.data_past_rows) {
        reason = png_data_past_rows;
        return false;
    }
    return true;
}

} // namespace

int png_picture_scale(const std::string& bytes, const PictureShape& shape)
{
    // The header is the first chunk, at a fixed place; its checksum is checked when it is read.
    const auto* at = bytes_of(bytes);
    if (!is_png(bytes) || bytes.size() < 33 || word_at(at + 8) != 13 ||
        word_at(at + 12) != chunk_IHDR) {
        return 0;
    }
    Header header;
    header.width = word_at(at + 16);
    header.height = word_at(at + 20);
    header.depth = at[24];
    header.interlace = at[28];
    const Result<int> scale = scale_of(header, shape);
    return scale.ok() ? scale.value() : 0;
}

bool is_png(const std::string& bytes)
{
    return bytes.size() >= sizeof signature &&
           std::memcmp(bytes.data(), signature, sizeof signature) == 0;
}

std::optional<Problem> read_png_picture(const std::string& bytes, const PictureShape& shape,
                                        Picture& picture)
{
    picture.clear();
    if (!is_png(bytes)) {
        return refusal("not a PNG file: it does not start with the PNG signature");
    }
    // The room for the size the header declares, when it is one of the shape's; else none, and
    // libpng's read of the header says why.
    const int scale = png_picture_scale(bytes, shape);
    const std::size_t width =
        static_cast<std::size_t>(shape.columns) * static_cast<std::size_t>(scale);
    const std::size_t height =
        static_cast<std::size_t>(shape.rows) * static_cast<std::size_t>(scale);
    std::vector<unsigned char> pixels(width * height * 4);
    std::vector<png_bytep> rows(height);
    for (std::size_t y = 0; y < height; ++y) {
        rows[y] = &pixels[y * width * 4];
    }
    Reading reading;
    std::string reason;
    if (!decode(bytes, shape, reading, rows, reason)) {
        return refusal(reason);
    }
    return picture_from_pixels(pixels, width, shape, scale, picture);
}

Result<std::string> write_png_picture(int rows, int columns, int scale,
                                      const std::function<bool(int row, int column)>& lit)
{
    const std::size_t width = static_cast<std::size_t>(columns) * static_cast<std::size_t>(scale);
    const std::size_t height = static_cast<std::size_t>(rows) * static_cast<std::size_t>(scale);
    std::vector<unsigned char> pixels(width * height * 3);
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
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
    if (png_image_write_get_memory_size(image, size, 0, pixels.data(), 0, nullptr) == 0) {
        return problem_of(std::string("cannot encode the PNG: ") + image.message);
    }
    std::string png(size, '\0');
    if (png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, nullptr) == 0) {
        return problem_of(std::string("cannot encode the PNG: ") + image.message);
    }
    png.resize(size);
    return png;
}
