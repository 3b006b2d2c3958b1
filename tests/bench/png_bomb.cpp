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

    // Zeros, each row's filter byte and pixels, MEGABYTES megabytes of them. One megabyte is
    // compressed twice, each time with a full flush, which empties the compressor's history: the
    // second compressed megabyte is then every later one's too, and is repeated rather than
    // compressed again (a gigabyte would take zlib seconds). The stream ends with an empty final
    // block and the Adler-32 of the zeros: 1, and their count modulo 65521 above it.
    const std::vector<unsigned char> zeros(1 << 20);
    const auto compressed = [&](z_stream& stream) {
        std::vector<unsigned char> out(zeros.size());
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): zlib reads its input, no more
        stream.next_in = const_cast<unsigned char*>(zeros.data());
        stream.avail_in = static_cast<uInt>(zeros.size());
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, Z_FULL_FLUSH);
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): zlib's bytes as chars
        return std::string(reinterpret_cast<const char*>(out.data()),
                           out.size() - stream.avail_out);
    };
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    std::string data = compressed(stream); // with the stream's header
    const std::string repeated = compressed(stream);
    deflateEnd(&stream);
    for (long more = 1; more < megabytes; ++more) {
        data += repeated;
    }
    data += std::string("\x03\x00", 2); // the final block, empty, of fixed codes
    const std::uint64_t count = static_cast<std::uint64_t>(megabytes) << 20;
    put_word(data, static_cast<std::uint32_t>(((count % 65521U) << 16U) | 1U));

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
