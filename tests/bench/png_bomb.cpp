// SPDX-License-Identifier: MIT
//
// Writes a PNG of the banner's size (100 x 16, 8-bit grey, every LED unlit) whose image data
// inflate to far more than its rows need: the file a reader must answer without inflating it all.
// For scripts/png-bomb-cost.sh, which measures what globe_tables spends on one.
//
//   png_bomb FILE MEGABYTES

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void put_word(std::string& bytes, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes += static_cast<char>((value >> shift) & 0xffU);
    }
}

void put_chunk(std::string& png, const char* type, const std::string& data)
{
    put_word(png, static_cast<std::uint32_t>(data.size()));
    const std::string body = type + data;
    png += body;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the same bytes, unsigned
    const auto* bytes = reinterpret_cast<const Bytef*>(body.data());
    put_word(png, static_cast<std::uint32_t>(crc32(0L, bytes, static_cast<uInt>(body.size()))));
}

} // namespace

int main(int argc, char** argv)
{
    const long megabytes = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 0;
    if (megabytes <= 0) {
        std::fputs("usage: png_bomb FILE MEGABYTES\n", stderr);
        return 2;
    }
    std::string header;
    put_word(header, 100);
    put_word(header, 16);
    header += std::string("\x08\x00\x00\x00\x00", 5);

    // Zeros: each row's filter byte and pixels, then the same on and on.
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    std::vector<unsigned char> zeros(1 << 20);
    std::vector<unsigned char> out(1 << 16);
    std::string data;
    for (long left = megabytes; left >= 0; --left) {
        stream.next_in = zeros.data();
        stream.avail_in = static_cast<uInt>(zeros.size());
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, flush);
            // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): zlib's bytes as chars
            data.append(reinterpret_cast<const char*>(out.data()), out.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", data);
    put_chunk(png, "IEND", "");
    FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr || std::fwrite(png.data(), 1, png.size(), file) != png.size() ||
        std::fclose(file) != 0) {
        std::fprintf(stderr, "png_bomb: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
