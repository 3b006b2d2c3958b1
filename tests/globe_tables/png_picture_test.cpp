// SPDX-License-Identifier: MIT
//
// PNG pictures: every form a PNG editor saves read back as the same LEDs, and each bad form refused
// by name, before its pixels are decoded where its header says enough; show_globe --png writes the
// pictures that show_globe --ascii draws. The bad forms are left in the scratch folder for the
// preview page's test.
// globe_tables takes a PNG picture with the same promises as a text one.
// Run as: png_picture_test SHOW_GLOBE GLOBE_TABLES SOURCE_ROOT SCRATCH_FOLDER

#include "png_picture.h"
#include "run_program.h"
#include "suite_runner.h"
#include "tree_workspace.h"

#include "globe.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Set once by main: CUnit's test functions take no arguments.
std::string show_globe;    // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
std::string scratch;       // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
std::string globe_tables;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
std::string source_root;   // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
std::string fault_library; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

const PictureShape banner = {"banner", band_rows, banner_columns};

// A banner-shaped test picture: a diagonal and a frame, so rows and columns cannot be swapped.
bool sample_lit(int row, int column)
{
    return row == column % band_rows || row == 0 || column == banner_columns - 1;
}

Picture sample_picture()
{
    Picture picture;
    for (int row = 0; row < band_rows; ++row) {
        std::string line;
        for (int column = 0; column < banner_columns; ++column) {
            line += sample_lit(row, column) ? '#' : '.';
        }
        picture.push_back(line);
    }
    return picture;
}

// A description of a PNG image for libpng's simplified writer: WIDTH x HEIGHT pixels in FORMAT.
png_image image_of(png_uint_32 width, png_uint_32 height, png_uint_32 format)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    return image;
}

// libpng's encoding of an image's pixels (and palette, for a colour-mapped format).
std::string written(png_image& image, const std::vector<unsigned char>& pixels,
                    const void* colour_map = nullptr)
{
    png_alloc_size_t size = 0;
    CU_ASSERT_FATAL(png_image_write_get_memory_size(image, size, 0, pixels.data(), 0, colour_map) !=
                    0);
    std::string png(size, '\0');
    CU_ASSERT_FATAL(
        png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, colour_map) != 0);
    png.resize(size);
    return png;
}

// The sample's pixels in `format` (no palette), each LED a scale x scale square, lit LEDs white
// and unlit ones black, opaque, with the channel value `odd_value` at pixel (odd_x, odd_y): its
// alpha where the format has one, else every colour channel.
std::vector<unsigned char> sample_pixels(png_uint_32 format, int scale, int odd_x, int odd_y,
                                         unsigned char odd_value)
{
    const std::size_t width = static_cast<std::size_t>(banner_columns) * scale;
    const std::size_t height = static_cast<std::size_t>(band_rows) * scale;
    const std::size_t channels = PNG_IMAGE_SAMPLE_CHANNELS(format);
    const std::size_t sample = PNG_IMAGE_SAMPLE_COMPONENT_SIZE(format);
    const bool has_alpha = (format & PNG_FORMAT_FLAG_ALPHA) != 0;
    std::vector<unsigned char> pixels(width * height * channels * sample);
    for (std::size_t at = 0; at < pixels.size(); ++at) {
        const std::size_t pixel = at / (channels * sample);
        const int x = static_cast<int>(pixel % width);
        const int y = static_cast<int>(pixel / width);
        const bool alpha = has_alpha && (at % (channels * sample)) / sample == channels - 1;
        const bool odd = x == odd_x && y == odd_y && alpha == has_alpha;
        pixels[at] = odd ? odd_value : alpha || sample_lit(y / scale, x / scale) ? 255 : 0;
    }
    return pixels;
}

// The sample encoded by libpng in `format`, palette formats included, as sample_pixels draws it.
std::string encoded(png_uint_32 format, int scale, int odd_x = -1, int odd_y = -1,
                    unsigned char odd_value = 128)
{
    png_image image =
        image_of(static_cast<png_uint_32>(banner_columns * scale),
                 static_cast<png_uint_32>(band_rows * scale), format & ~PNG_FORMAT_FLAG_COLORMAP);
    std::vector<unsigned char> pixels = sample_pixels(image.format, scale, odd_x, odd_y, odd_value);
    if ((format & PNG_FORMAT_FLAG_COLORMAP) == 0) {
        return written(image, pixels);
    }
    // A palette of two colours, black and white: the pixels become indexes.
    const std::size_t channels = PNG_IMAGE_SAMPLE_CHANNELS(image.format);
    const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
    for (std::size_t i = 0; i < count; ++i) {
        pixels[i] = pixels[i * channels] != 0 ? 1 : 0;
    }
    pixels.resize(count);
    image.format = format;
    image.colormap_entries = 2;
    const unsigned char colours[] = {0, 0, 0, 255, 255, 255};
    return written(image, pixels, colours);
}

// PNG's CRC-32, bit by bit: the test's own, so that it does not share the reader's.
std::uint32_t crc_of(const std::string& bytes, std::size_t start, std::size_t end)
{
    std::uint32_t crc = 0xffffffffU;
    for (std::size_t i = start; i < end; ++i) {
        crc ^= static_cast<unsigned char>(bytes[i]);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1U) != 0 ? 0xedb88320U ^ (crc >> 1) : crc >> 1;
        }
    }
    return crc ^ 0xffffffffU;
}

void put_word(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] =
            static_cast<char>((value >> (24 - 8 * i)) & 0xffU);
    }
}

// The header with a field changed and its checksum made right again, as a file a tool wrote.
std::string with_header(std::string png, std::size_t field, std::uint32_t value, int size = 4)
{
    // The signature (8), IHDR's length and type (8), then width, height, depth, colour type,
    // compression, filter, interlace; its checksum follows its 13 bytes.
    if (size == 4) {
        put_word(png, 16 + field, value);
    } else {
        png[16 + field] = static_cast<char>(value);
    }
    put_word(png, 29, crc_of(png, 12, 29));
    return png;
}

// The file with a chunk of `type` put just after its header, its checksum right.
std::string with_chunk(const std::string& png, const std::string& type, const std::string& data)
{
    std::string chunk(4, '\0');
    put_word(chunk, 0, static_cast<std::uint32_t>(data.size()));
    chunk += type + data + std::string(4, '\0');
    put_word(chunk, chunk.size() - 4, crc_of(chunk, 4, chunk.size() - 4));
    return png.substr(0, 33) + chunk + png.substr(33);
}

// A banner-sized grey PNG of every LED unlit whose one compressed stream goes on, in zeros, to
// `megabytes` MB: far past what its 16 rows of 101 bytes need.
std::string past_its_rows(int megabytes)
{
    std::string png = encoded(PNG_FORMAT_GRAY, 1);
    png.resize(33);
    z_stream stream{};
    CU_ASSERT_FATAL(deflateInit(&stream, Z_BEST_COMPRESSION) == Z_OK);
    std::vector<unsigned char> zeros(std::size_t{1} << 20);
    std::vector<unsigned char> out(std::size_t{1} << 16);
    std::string data;
    for (int left = megabytes; left >= 0; --left) {
        stream.next_in = zeros.data();
        stream.avail_in = static_cast<uInt>(left == 0 ? 0 : zeros.size());
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): zlib's bytes as chars
            data.append(reinterpret_cast<const char*>(out.data()), out.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    std::string chunk(4, '\0');
    put_word(chunk, 0, static_cast<std::uint32_t>(data.size()));
    chunk += "IDAT" + data + std::string(4, '\0');
    put_word(chunk, chunk.size() - 4, crc_of(chunk, 4, chunk.size() - 4));
    png += chunk;
    png += std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12);
    return png;
}

struct Refused {
    const char* what;
    std::string bytes;
    int line;
    int column;
    std::string text;
};

void every_form_reads_back_the_same_leds()
{
    const struct {
        const char* name;
        png_uint_32 format;
        int scale;
    } forms[] = {
        {"RGB", PNG_FORMAT_RGB, 1},
        {"RGBA, opaque", PNG_FORMAT_RGBA, 1},
        {"grey", PNG_FORMAT_GRAY, 1},
        {"grey and alpha", PNG_FORMAT_GA, 1},
        {"palette", PNG_FORMAT_RGB | PNG_FORMAT_FLAG_COLORMAP, 1},
        {"RGB, 4 x 4 squares", PNG_FORMAT_RGB, 4},
        {"grey, 32 x 32 squares", PNG_FORMAT_GRAY, largest_png_scale},
    };
    for (const auto& form : forms) {
        Picture picture;
        const std::optional<Problem> problem =
            read_png_picture(encoded(form.format, form.scale), banner, picture);
        if (problem || picture != sample_picture()) {
            std::printf("\n  %s: %s\n", form.name,
                        problem ? problem->message().c_str() : "other LEDs");
        }
        CU_ASSERT(!problem && picture == sample_picture());
    }
}

void bad_forms_are_refused_by_name()
{
    const std::string good = encoded(PNG_FORMAT_RGB, 1);
    std::string damaged = good;
    damaged[damaged.size() - 20] = static_cast<char>(damaged[damaged.size() - 20] ^ 0x55);
    const std::string size_text =
        " pixels; the banner is 100 x 16 LEDs: draw it at that size, or with each LED a square "
        "of N x N pixels, N up to 32";
    const std::vector<Refused> cases = {
        {"text", "################\n", 0, 0,
         "not a PNG file: it does not start with the PNG signature"},
        {"signature alone", good.substr(0, 8), 0, 0,
         "the PNG file is truncated: it ends before its IEND chunk"},
        {"cut in its data", good.substr(0, good.size() / 2), 0, 0,
         "the PNG file is truncated: it ends before its IEND chunk"},
        {"without IEND", good.substr(0, good.size() - 12), 0, 0,
         "the PNG file is truncated: it ends before its IEND chunk"},
        {"a wrong checksum", damaged, 0, 0,
         "the PNG file is damaged: chunk IDAT has a wrong checksum"},
        {"a huge declared size", with_header(with_header(good, 0, 2000000000U), 4, 320000000U), 0,
         0, "the PNG is 2000000000 x 320000000" + size_text},
        {"squares too large", with_header(with_header(good, 0, 3300), 4, 528), 0, 0,
         "the PNG is 3300 x 528" + size_text},
        {"height of another scale", with_header(good, 4, 32), 0, 0,
         "the PNG is 100 x 32" + size_text},
        {"16 bits a channel", encoded(PNG_FORMAT_RGB | PNG_FORMAT_FLAG_LINEAR, 1), 0, 0,
         "the PNG has 16 bits a channel: save it with 8"},
        {"interlaced", with_header(good, 12, 1, 1), 0, 0,
         "the PNG is interlaced: save it without interlacing"},
        {"a critical chunk no picture has", with_chunk(good, "QUAX", "ab"), 0, 0,
         "the PNG file holds the critical chunk QUAX, which no picture has: save it as a plain "
         "PNG"},
        {"a wrong checksum in an ancillary chunk",
         [&] {
             std::string bytes = with_chunk(good, "gAMA", std::string("\0\0\xc3\x50", 4));
             bytes[33 + 8 + 4] = static_cast<char>(bytes[33 + 8 + 4] ^ 1);
             return bytes;
         }(),
         0, 0, "the PNG file is damaged: chunk gAMA has a wrong checksum"},
        {"image data past its rows", past_its_rows(16), 0, 0, png_data_past_rows},
        {"a pixel not opaque", encoded(PNG_FORMAT_RGBA, 1, 7, 3, 100), 4, 8,
         "the LED's pixel is not opaque (alpha 100): save the picture without transparency"},
        // At 3 x 3 pixels an LED: at 2 x 2, the banner is the globe picture's size.
        {"a square of two colours", encoded(PNG_FORMAT_RGB, 3, 5, 9), 4, 2,
         "the LED's 3 x 3 square is not of one colour"},
    };
    // Each case is also left in the scratch folder, listed in bad_pngs.tsv (file, line, column,
    // message), for the preview page's test: the page must refuse them in the same words.
    std::ofstream list(scratch + "/bad_pngs.tsv", std::ios::binary);
    int number = 0;
    for (const Refused& refused : cases) {
        std::string file = "bad-";
        file += std::to_string(++number);
        file += ".png";
        std::ofstream(scratch + '/' += file, std::ios::binary) << refused.bytes;
        list << file << '\t' << refused.line << '\t' << refused.column << '\t' << refused.text
             << '\n';
        Picture picture;
        const std::optional<Problem> problem = read_png_picture(refused.bytes, banner, picture);
        const bool right = problem && problem->line == refused.line &&
                           problem->column == refused.column && problem->text == refused.text;
        if (!right) {
            std::printf("\n  %s: %s\n", refused.what,
                        problem ? problem->message().c_str() : "read");
        }
        CU_ASSERT(right);
    }
    // Wrong sizes of real files, their pixels all there: a column too many, and a row too few,
    // whose pixels end before the banner's last row.
    const struct {
        const char* file;
        png_uint_32 width;
        png_uint_32 height;
        const char* size;
    } sizes[] = {
        {"bad-wide.png", banner_columns + 1, band_rows, "the PNG is 101 x 16"},
        {"bad-short.png", banner_columns, band_rows - 1, "the PNG is 100 x 15"},
    };
    for (const auto& size : sizes) {
        png_image image = image_of(size.width, size.height, PNG_FORMAT_GRAY);
        const std::string wrong =
            written(image, std::vector<unsigned char>(static_cast<std::size_t>(image.width) *
                                                      image.height));
        Picture picture;
        const std::optional<Problem> problem = read_png_picture(wrong, banner, picture);
        CU_ASSERT_FATAL(problem.has_value());
        CU_ASSERT_STRING_EQUAL(problem->text.c_str(), (size.size + size_text).c_str());
        std::ofstream(scratch + '/' + size.file, std::ios::binary) << wrong;
        list << size.file << "\t0\t0\t" << problem->text << '\n';
    }
    CU_ASSERT(list.flush().good());
}

// An LED is lit when its luma, 0.299 R + 0.587 G + 0.114 B, is half of full or more: a colour
// exactly at that line and each of its channels one below it, and green, red and blue alone.
void the_luma_of_a_colour_decides()
{
    const struct {
        unsigned char red, green, blue;
        bool lit;
    } colours[] = {
        {158, 110, 142, true}, // 47242 + 64570 + 16188 = 128000 thousandths of 255
        {157, 110, 142, false}, {158, 109, 142, false}, {158, 110, 141, false},
        {0, 219, 0, true},      {0, 218, 0, false},     {255, 0, 0, false},
        {0, 0, 255, false},     {255, 0, 255, false},   {255, 175, 0, true},
    };
    const int row = 3;
    const int column = 7;
    for (const auto& colour : colours) {
        png_image image = image_of(banner_columns, band_rows, PNG_FORMAT_RGB);
        std::vector<unsigned char> pixels(static_cast<std::size_t>(banner_columns) * band_rows * 3);
        const std::size_t at = (static_cast<std::size_t>(row) * banner_columns + column) * 3;
        pixels[at] = colour.red;
        pixels[at + 1] = colour.green;
        pixels[at + 2] = colour.blue;
        Picture picture;
        CU_ASSERT_FATAL(!read_png_picture(written(image, pixels), banner, picture));
        Picture expected(band_rows, std::string(banner_columns, '.'));
        expected[row][column] = colour.lit ? '#' : '.';
        if (picture != expected) {
            std::printf("\n  R %d G %d B %d read %s\n", colour.red, colour.green, colour.blue,
                        colour.lit ? "unlit" : "lit");
        }
        CU_ASSERT(picture == expected);
    }
}

// The 8-bit values as stored decide: a grey banner lit at 135 and unlit at 120 reads the same
// whatever gamma, colour space or profile its ancillary chunks state.
void ancillary_chunks_change_no_led()
{
    png_image image = image_of(banner_columns, band_rows, PNG_FORMAT_GRAY);
    std::vector<unsigned char> pixels(static_cast<std::size_t>(banner_columns) * band_rows);
    for (std::size_t at = 0; at < pixels.size(); ++at) {
        pixels[at] =
            sample_lit(static_cast<int>(at / banner_columns), static_cast<int>(at % banner_columns))
                ? 135
                : 120;
    }
    const std::string plain = written(image, pixels);
    const auto gamma = [](std::uint32_t value) {
        std::string data(4, '\0');
        put_word(data, 0, value);
        return data;
    };
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {
        {"as written", plain},
        {"gAMA 1.0", with_chunk(plain, "gAMA", gamma(100000))},
        {"gAMA 0.5", with_chunk(plain, "gAMA", gamma(50000))},
        {"gAMA 0.2", with_chunk(plain, "gAMA", gamma(20000))},
        {"sRGB", with_chunk(plain, "sRGB", std::string(1, '\0'))},
        {"cHRM", with_chunk(plain, "cHRM", std::string(32, '\1'))},
        {"iCCP, a profile that is no profile",
         with_chunk(plain, "iCCP", std::string("x\0\0junk", 7))},
    };
    std::ofstream list(scratch + "/ancillary_pngs.tsv", std::ios::binary);
    for (const auto& file : files) {
        Picture picture;
        const std::optional<Problem> problem = read_png_picture(file.bytes, banner, picture);
        if (problem || picture != sample_picture()) {
            std::printf("\n  %s: %s\n", file.name,
                        problem ? problem->message().c_str() : "other LEDs");
        }
        CU_ASSERT(!problem && picture == sample_picture());
        std::string name = "ancillary-";
        name += std::to_string(&file - files);
        name += ".png";
        std::ofstream((scratch + '/') += name, std::ios::binary) << file.bytes;
        list << name << '\t' << file.name << '\n';
    }
    CU_ASSERT(list.flush().good());
}

void show_globe_writes_the_views_it_draws()
{
    const struct {
        const char* view;
        PictureShape shape;
    } views[] = {
        {"banner", banner},
        {"picture", {"globe picture", 2 * band_rows, globe_columns}},
        {"band", {"band", band_rows, globe_columns}},
        {"motor", {"motor", 7, motor_steps}}, // the pin's row over the bars of 0 to 6
    };
    for (const auto& view : views) {
        for (const char* scale : {"1", "3"}) {
            const std::string path = scratch + "/" + view.view + "-" + scale + ".png";
            const ProgramRun written =
                run_program({show_globe, "--view", view.view, "--png", path, "--scale", scale});
            CU_ASSERT_EQUAL(written.status, 0);
            CU_ASSERT_STRING_EQUAL(written.out.c_str(), "");
            const ProgramRun drawn = run_program({show_globe, "--ascii", "--view", view.view});
            Picture picture;
            CU_ASSERT(!read_png_picture(read_text(path), view.shape, picture));
            // The band's drawing ends in its line of marks, the motor's in its digits, which a
            // PNG has not.
            const std::string text = picture_text(picture);
            CU_ASSERT(!text.empty() && drawn.out.compare(0, text.size(), text) == 0);
            CU_ASSERT(drawn.out.size() == text.size() || std::string(view.view) == "band" ||
                      std::string(view.view) == "motor");
        }
    }
}

void show_globe_refuses_what_it_cannot_do()
{
    const struct {
        std::vector<std::string> arguments;
        int status;
        const char* message;
    } cases[] = {
        {{"--png", scratch + "/a.png"},
         2,
         "show_globe: --png writes one view: name it with --view\n"},
        {{"--view", "banner", "--scale", "2"},
         2,
         "show_globe: --scale sizes the LEDs of --png; give --png FILE too\n"},
        {{"--view", "banner", "--png", scratch + "/a.png", "--scale", "33"},
         2,
         "show_globe: --scale takes a whole number of 1 to 32, not '33'\n"},
        {{"--view", "banner", "--png", scratch + "/a.png", "--scale", "4"},
         2,
         "show_globe: a banner of 4 x 4 pixels an LED is the globe picture's size at 2 x 2, which "
         "globe_tables reads as the globe picture: give an odd --scale\n"},
        {{"--view", "banner", "--png"},
         2,
         "show_globe: --png takes the name of the file to write\n"},
    };
    for (const auto& refused : cases) {
        std::vector<std::string> argv = {show_globe};
        argv.insert(argv.end(), refused.arguments.begin(), refused.arguments.end());
        const ProgramRun run = run_program(argv);
        CU_ASSERT_EQUAL(run.status, refused.status);
        CU_ASSERT_STRING_EQUAL(run.err.c_str(), refused.message);
    }
    // A folder that is not there: status 2, and no file left.
    const ProgramRun missing =
        run_program({show_globe, "--view", "banner", "--png", scratch + "/none/a.png"});
    CU_ASSERT_EQUAL(missing.status, 2);
    CU_ASSERT(missing.err.find("show_globe: cannot create a new file beside") == 0);
    // A PNG that cannot be put in place, its rename failed: status 2, the error named, the file
    // there before as it was and no temporary file beside it.
    const std::string folder = scratch + "/failed-rename";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    std::ofstream(folder + "/a.png", std::ios::binary) << "an older file";
    const ProgramRun unrenamed =
        run_program({show_globe, "--view", "banner", "--png", folder + "/a.png"},
                    {"LD_PRELOAD=" + fault_library, "GLOBE_FAULT=rename:1:EIO",
                     asan_options_with("verify_asan_link_order=0")});
    CU_ASSERT_EQUAL(unrenamed.status, 2);
    CU_ASSERT_STRING_EQUAL(
        unrenamed.err.c_str(),
        ("show_globe: cannot replace " + folder + "/a.png: " + std::strerror(EIO) + "\n").c_str());
    CU_ASSERT_STRING_EQUAL(read_text(folder + "/a.png").c_str(), "an older file");
    CU_ASSERT_EQUAL(std::distance(std::filesystem::directory_iterator(folder),
                                  std::filesystem::directory_iterator()),
                    1);
    // Help that cannot be written is no success.
    const ProgramRun help = run_program({"/bin/sh", "-c", "\"$0\" --help >/dev/full", show_globe});
    CU_ASSERT_EQUAL(help.status, 2);
    CU_ASSERT(help.err.find("show_globe: cannot write the help") == 0);
}

// show_globe --png, one LED changed, given to globe_tables: that LED's entry changes, as from the
// text picture, at one pixel an LED and at 5 x 5.
void globe_tables_takes_a_png_written_by_show_globe()
{
    for (const char* scale : {"1", "5"}) {
        const Workspace workspace(globe_tables, source_root);
        const std::string path = (workspace.pictures / "banner.png").string();
        CU_ASSERT_EQUAL_FATAL(
            run_program({show_globe, "--view", "banner", "--png", path, "--scale", scale}).status,
            0);
        const ProgramRun unchanged = workspace.run({"--check", "--banner", path});
        CU_ASSERT_EQUAL(unchanged.status, 0);

        // The full stop after LED GLOBE: row 6, column 88.
        Picture picture;
        CU_ASSERT_FATAL(!read_png_picture(read_text(path), banner, picture));
        picture[6][88] = picture[6][88] == '#' ? '.' : '#';
        const Result<std::string> png = write_png_picture(
            band_rows, banner_columns, std::stoi(scale), [&](int row, int column) {
                return picture[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] ==
                       '#';
            });
        CU_ASSERT_FATAL(png.ok());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << png.value();

        const std::string text_path = workspace.switched("banner.txt", 6, 88);
        const auto before = snapshot(workspace.tree);
        const ProgramRun from_png = workspace.run({"--banner", path});
        CU_ASSERT_EQUAL(from_png.status, 0);
        const std::vector<std::string> lines = split_lines(from_png.out);
        CU_ASSERT_EQUAL(lines.size(), 4U);
        CU_ASSERT(!lines.empty() &&
                  lines[0].find("globe/globe_data.inc: w[88] ") != std::string::npos);
        CU_ASSERT(!lines.empty() && lines.back() == "globe_tables: changed 3 entries");
        const auto from_png_tree = snapshot(workspace.tree);
        CU_ASSERT(!(from_png_tree == before));

        // The same change as from the text picture.
        const ProgramRun again = workspace.run({"--check", "--banner", text_path});
        CU_ASSERT_EQUAL(again.status, 0);
    }
}

// A PNG kept in the tree in place of the text picture is the tables' source: the generated files
// name it, an LED changed in it changes its entry, and a picture given from outside replaces it
// as a PNG at its own scale.
void globe_tables_takes_a_png_kept_in_the_tree()
{
    const Workspace workspace(globe_tables, source_root);
    const fs::path text = workspace.tree / banner_picture;
    const fs::path png = fs::path(text).replace_extension(".png");
    CU_ASSERT_EQUAL_FATAL(
        run_program({show_globe, "--view", "banner", "--png", png.string(), "--scale", "3"}).status,
        0);
    fs::remove(text);

    // The generated files' first line names the PNG now; no entry changes.
    const ProgramRun named = workspace.run({});
    CU_ASSERT_EQUAL(named.status, 0);
    CU_ASSERT(read_text(workspace.tree / module_file).find("banner.png") != std::string::npos);
    CU_ASSERT_EQUAL(workspace.run({"--check"}).status, 0);

    // One LED changed in the tree's PNG: its entry changes.
    Picture picture;
    CU_ASSERT_FATAL(!read_png_picture(read_text(png), banner, picture));
    picture[6][88] = picture[6][88] == '#' ? '.' : '#';
    const auto lit = [&](int row, int column) {
        return picture[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] == '#';
    };
    const Result<std::string> edited = write_png_picture(band_rows, banner_columns, 3, lit);
    CU_ASSERT_FATAL(edited.ok());
    std::ofstream(png, std::ios::binary | std::ios::trunc) << edited.value();
    CU_ASSERT_EQUAL(workspace.run({"--check"}).status, 1);
    const ProgramRun changed = workspace.run({});
    CU_ASSERT_EQUAL(changed.status, 0);
    CU_ASSERT(changed.out.find("globe/globe_data.inc: w[88] ") != std::string::npos);
    CU_ASSERT(!fs::exists(text));

    // The text picture given from outside: the tree's PNG holds it, still at 3 x 3 an LED.
    const std::string given = workspace.switched("banner.txt", 6, 88);
    const ProgramRun replaced = workspace.run({"--banner", given});
    CU_ASSERT_EQUAL(replaced.status, 0);
    Picture kept;
    const std::string bytes = read_text(png);
    CU_ASSERT(!read_png_picture(bytes, banner, kept));
    CU_ASSERT_EQUAL(png_picture_scale(bytes, banner), 3);
    CU_ASSERT_STRING_EQUAL(picture_text(kept).c_str(), read_text(given).c_str());
    CU_ASSERT_EQUAL(workspace.run({"--check"}).status, 0);
}

// Each bad PNG form, given to globe_tables: status 2, its message, and the tree untouched.
void globe_tables_refuses_bad_pngs_by_name()
{
    const Workspace workspace(globe_tables, source_root);
    std::ifstream list(scratch + "/bad_pngs.tsv", std::ios::binary);
    int cases = 0;
    for (std::string line; std::getline(list, line); ++cases) {
        const std::size_t tab1 = line.find('\t');
        const std::size_t tab2 = line.find('\t', tab1 + 1);
        const std::size_t tab3 = line.find('\t', tab2 + 1);
        const std::string file = line.substr(0, tab1);
        const Problem said = {
            (scratch + "/") += file, std::stoi(line.substr(tab1 + 1, tab2 - tab1 - 1)),
            std::stoi(line.substr(tab2 + 1, tab3 - tab2 - 1)), line.substr(tab3 + 1)};
        const auto before = snapshot(workspace.tree);
        const ProgramRun run = workspace.run({"--banner", said.path});
        std::string expected = "globe_tables: ";
        expected += said.message();
        expected += '\n';
        if (run.status != 2 || run.err != expected) {
            std::printf("\n  %s: status %d, said %s", file.c_str(), run.status, run.err.c_str());
        }
        CU_ASSERT_EQUAL(run.status, 2);
        CU_ASSERT_STRING_EQUAL(run.err.c_str(), expected.c_str());
        CU_ASSERT(snapshot(workspace.tree) == before);
    }
    CU_ASSERT(cases > 5);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fputs("usage: png_picture_test SHOW_GLOBE GLOBE_TABLES SOURCE_ROOT SCRATCH_FOLDER "
                   "FAULT_LIBRARY\n",
                   stderr);
        return 2;
    }
    show_globe = argv[1];
    globe_tables = argv[2];
    source_root = argv[3];
    scratch = argv[4];
    fault_library = argv[5];
    const named_test tests[] = {
        {"every PNG form reads back the same LEDs", every_form_reads_back_the_same_leds},
        {"bad PNG forms are refused by name", bad_forms_are_refused_by_name},
        {"ancillary chunks change no LED", ancillary_chunks_change_no_led},
        {"the luma of a colour decides whether its LED is lit", the_luma_of_a_colour_decides},
        {"show_globe --png writes the views it draws", show_globe_writes_the_views_it_draws},
        {"show_globe refuses what it cannot do", show_globe_refuses_what_it_cannot_do},
        {"globe_tables takes a PNG written by show_globe",
         globe_tables_takes_a_png_written_by_show_globe},
        {"globe_tables refuses bad PNGs by name", globe_tables_refuses_bad_pngs_by_name},
        {"globe_tables takes a PNG kept in the tree", globe_tables_takes_a_png_kept_in_the_tree},
    };
    return run_suite("PNG pictures", tests, sizeof tests / sizeof tests[0]);
}
