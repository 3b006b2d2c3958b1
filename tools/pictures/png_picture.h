// SPDX-License-Identifier: MIT
//
// Pictures of the display as PNG files, read and written with libpng: one pixel an LED, or each LED
// a square of N x N pixels of one colour. An LED is lit where its pixel is light: 299 R + 587 G +
// 114 B of at least 128000 (a luma of 128 or more, on 8-bit channels). The preview page reads PNG
// pictures by the same rules, with the same messages.
#ifndef PNG_PICTURE_H
#define PNG_PICTURE_H

#include "picture_file.h"
#include "problem.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

// The largest N x N square an LED may take in a PNG picture: it bounds the memory a picture's
// pixels take (a file that declares a larger size is refused from its header, before decoding).
constexpr int largest_png_scale = 32;

// The largest PNG picture file, in bytes, that is read: a PNG is compressed, but its LEDs may be
// squares of up to 32 x 32 pixels. The preview page takes no larger one.
constexpr std::size_t largest_png_file = std::size_t{4} << 20;

// Why a PNG whose compressed image data go on past its rows is refused: decoding them would only
// cost time (a small file may inflate to gigabytes), and no editor writes such a file.
constexpr const char* png_data_past_rows =
    "the PNG file is damaged: its image data go on past its last row";

// Whether `bytes` starts with the PNG signature.
bool is_png(const std::string& bytes);

// Reads `bytes` as a PNG picture of exactly the shape, or the shape times a whole N up to
// largest_png_scale, as text rows of '#' and '.'. libpng checks every chunk (its checksum, and
// that the file is whole to its IEND); the header is checked before any pixel is decoded: not a
// PNG, truncated, damaged, a wrong size, 16 bits a channel and interlaced files are refused, and
// so are a critical chunk that no picture has (by its name) and image data past the last row.
// Palette, grey and alpha forms are decoded; the 8-bit values as stored decide (gAMA, sRGB, cHRM
// and iCCP change nothing), and a pixel that is not opaque is refused with its LED's line and
// column. On failure, `picture` is left empty and the problem (its path left empty) returned.
std::optional<Problem> read_png_picture(const std::string& bytes, const PictureShape& shape,
                                        Picture& picture);

// The side of the square an LED takes in a PNG picture of the shape, from its header: 1 to
// largest_png_scale, or 0 when `bytes` is no PNG of the shape's size.
int png_picture_scale(const std::string& bytes, const PictureShape& shape);

// The colours show_globe draws with: clear to the eye and on either side of the threshold.
constexpr unsigned char png_lit[3] = {255, 214, 64};
constexpr unsigned char png_unlit[3] = {40, 40, 52};

// Encodes a picture `rows` high and `columns` wide as an 8-bit RGB PNG, each LED a `scale` x
// `scale` square, lit(row, column) in png_lit and the others in png_unlit: the file's bytes, or
// libpng's problem.
Result<std::string> write_png_picture(int rows, int columns, int scale,
                                      const std::function<bool(int row, int column)>& lit);

#endif
