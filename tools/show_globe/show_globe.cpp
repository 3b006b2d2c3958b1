// SPDX-License-Identifier: MIT
//
// show_globe: draws the display's data from the globe module, so that a wrong entry, a shifted
// letter or a glyph that does not read shows at a glance. It draws four views, each under a
// one-line title and followed by an empty line: the globe picture, the banner, what led_globe
// returns, and the motor pattern. `--view NAME` draws one view alone, without title or empty line:
// with --ascii, the picture or banner is a file that globe_tables writes back into the tables.
// `--png FILE` writes that view as a PNG instead, one pixel an LED (the form globe_tables reads
// back), or with `--scale N` each LED a square of N x N pixels.

#include "bitmap_drawing.h"
#include "command_line.h"
#include "file_io.h"
#include "globe.h"
#include "globe_data.h"
#include "png_picture.h"
#include "whole_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// Whether a column value (bit b row b of the band) lights `row`.
bool lit_in_column(std::int32_t column_value, int row)
{
    return ((column_value >> row) & 1) != 0;
}

// The views as LED bitmaps, drawn in the terminal and written as PNG: the motor's is its pin row
// over its bars.
const int highest_motor_value = 6;

bool picture_lit(int row, int column)
{
    return row < band_rows ? lit_in_column(globe1[column], row)
                           : lit_in_column(globe2[column], row - band_rows);
}

bool banner_lit(int row, int column)
{
    return lit_in_column(w[column], row);
}

bool band_lit(int row, int column)
{
    return lit_in_column(led_globe(column), row);
}

bool motor_lit(int row, int step)
{
    return row == 0 ? pin[step] != 0 : motor(step) >= highest_motor_value - (row - 1);
}

void show_picture(DrawingStyle style)
{
    draw_bitmap(style, 2 * band_rows, globe_columns, picture_lit);
}

void show_banner(DrawingStyle style)
{
    draw_bitmap(style, band_rows, banner_columns, banner_lit);
}

// led_globe adds the layers instead of joining them, so where they share a lit LED its answer
// differs from the picture, and where the sum carries past row 15 part of it leaves the band.
void show_band(DrawingStyle style)
{
    draw_bitmap(style, band_rows, globe_columns, band_lit);
    std::string marks;
    for (int column = 0; column < globe_columns; ++column) {
        const std::int32_t sum = led_globe(column);
        if (sum >> band_rows != 0) {
            marks += '!';
        } else if (sum != (globe1[column] | globe2[column])) {
            marks += '^';
        } else {
            marks += ' ';
        }
    }
    marks.erase(marks.find_last_not_of(' ') + 1);
    std::puts(marks.c_str());
}

// In the terminal the pin row and the bars are drawn apart: half blocks would pair their rows.
void show_motor(DrawingStyle style)
{
    draw_bitmap(style, 1, motor_steps, [](int, int step) { return pin[step] != 0; });
    draw_bitmap(style, highest_motor_value, motor_steps,
                [](int row, int step) { return motor(step) >= highest_motor_value - row; });
    for (int step = 0; step < motor_steps; ++step) {
        std::printf("%d", motor(step));
    }
    std::putchar('\n');
}

struct View {
    const char* name; // for --view
    const char* title;
    void (*draw)(DrawingStyle);
    int rows; // of its bitmap, for --png
    int columns;
    bool (*lit)(int row, int column);
};

const View views[] = {
    {"picture", "globe picture: globe1 over globe2, 32 rows by 200 columns", show_picture,
     2 * band_rows, globe_columns, picture_lit},
    {"banner", "banner: w, 16 rows by 100 columns", show_banner, band_rows, banner_columns,
     banner_lit},
    {"band",
     "led_globe: sum of the layers, 16 rows by 200 columns (^ sum differs from the union, ! sum "
     "carries past row 15)",
     show_band, band_rows, globe_columns, band_lit},
    {"motor", "motor: pin over its 16 steps, then motor(step) as bars of 0 to 6 and as digits",
     show_motor, highest_motor_value + 1, motor_steps, motor_lit},
};

std::optional<Problem> write_png_view(const View& view, int scale, const std::string& path)
{
    const Result<std::string> png = write_png_picture(view.rows, view.columns, scale, view.lit);
    if (!png.ok()) {
        return png.problem();
    }
    return write_whole_file(path, png.value()).problem;
}

const View* view_named(const char* name)
{
    for (const View& view : views) {
        if (std::strcmp(view.name, name) == 0) {
            return &view;
        }
    }
    return nullptr;
}

void show_usage()
{
    std::printf(
        "usage: show_globe [--ascii] [--view picture|banner|band|motor]\n"
        "       show_globe --view picture|banner|band|motor --png FILE [--scale N]\n"
        "Draws the LED globe's data from the globe module: the globe picture (globe1 over\n"
        "globe2), the banner (w), what led_globe returns with its columns marked where the\n"
        "sum of the layers differs from their union, and the motor pattern.\n"
        "\n"
        "  --ascii      draw '#' for a lit LED and '.' for an unlit one, one LED row a line\n"
        "               (by default, Unicode half blocks draw two LED rows a line)\n"
        "  --view NAME  draw that view alone, without its title: with --ascii, the picture\n"
        "               or the banner as a file to edit and give to globe_tables\n"
        "  --png FILE   write the view as a PNG file instead, one pixel an LED, lit ones\n"
        "               light and unlit ones dark: the form globe_tables reads back\n"
        "  --scale N    with --png, draw each LED as a square of N x N pixels (1 to 32)\n"
        "  --help       show this text\n"
        "  --version    say which version of the globe module this is\n"
        "A value follows its option as the next argument or after '=' (--view=banner).\n"
        "\n"
        "%s\n",
        exit_status_help);
}

struct Options {
    DrawingStyle style = DrawingStyle::half_blocks;
    const View* only = nullptr;
    std::string png_path; // empty when not given
    int scale = 0;        // 0 when not given
    bool help = false;
    bool version = false;
};

// The whole number of 1 to largest_png_scale that `text` is, or 0.
int scale_from(const std::string& text)
{
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || value < 1 || value > largest_png_scale) {
        return 0;
    }
    return static_cast<int>(value);
}

const std::vector<KnownOption> known_options = {
    {"ascii", nullptr},
    {"view", "picture, banner, band or motor"},
    {"png", "the name of the file to write"},
    {"scale", "a whole number of 1 to 32"},
    {"help", nullptr},
    {"version", nullptr},
};

// The options of the command line, or what is wrong with them.
Result<Options> read_options(int argc, char** argv)
{
    const Result<Arguments> arguments = read_arguments(argc, argv, known_options);
    if (!arguments.ok()) {
        return arguments.problem();
    }
    if (!arguments.value().operands.empty()) {
        return unexpected_argument(arguments.value().operands.front());
    }
    Options options;
    for (const GivenOption& given : arguments.value().options) {
        const std::string name = given.known->name;
        if (name == "ascii") {
            options.style = DrawingStyle::ascii;
        } else if (name == "view") {
            options.only = view_named(given.value.c_str());
            if (options.only == nullptr) {
                return problem_of("--view takes picture, banner, band or motor, not '" +
                                  shown_path(given.value) + "'");
            }
        } else if (name == "png") {
            options.png_path = given.value;
        } else if (name == "scale") {
            options.scale = scale_from(given.value);
            if (options.scale == 0) {
                return problem_of("--scale takes a whole number of 1 to " +
                                  std::to_string(largest_png_scale) + ", not '" +
                                  shown_path(given.value) + "'");
            }
        } else if (name == "help") {
            options.help = true;
        } else if (name == "version") {
            options.version = true;
        }
    }
    if (options.help || options.version) {
        return options;
    }
    if (options.scale != 0 && options.png_path.empty()) {
        return problem_of("--scale sizes the LEDs of --png; give --png FILE too");
    }
    if (!options.png_path.empty() && options.only == nullptr) {
        return problem_of("--png writes one view: name it with --view");
    }
    // globe_tables and the preview page read a PNG of the globe picture's size as the globe
    // picture: a banner at an even N would be one.
    const int scale = options.scale == 0 ? 1 : options.scale;
    if (!options.png_path.empty() && std::strcmp(options.only->name, "banner") == 0 &&
        scale % 2 == 0) {
        return problem_of("a banner of " + std::to_string(scale) + " x " + std::to_string(scale) +
                          " pixels an LED is the globe picture's size at " +
                          std::to_string(scale / 2) + " x " + std::to_string(scale / 2) +
                          ", which globe_tables reads as the globe picture: give an odd --scale");
    }
    return options;
}

// Standard output flushed and checked: output that could not be written is no success.
int flushed(const char* what)
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "show_globe: cannot write %s: %s\n", what, std::strerror(errno));
        return status_failed;
    }
    return status_done;
}

} // namespace

int main(int argc, char** argv)
{
    const Result<Options> read = read_options(argc, argv);
    if (!read.ok()) {
        std::fprintf(stderr, "show_globe: %s\n", read.problem().message().c_str());
        return status_failed;
    }
    const Options& options = read.value();
    if (options.help) {
        show_usage();
        return flushed("the help");
    }
    if (options.version) {
        std::fputs(version_text("show_globe").c_str(), stdout);
        return flushed("the version");
    }
    if (!options.png_path.empty()) {
        if (const std::optional<Problem> problem = write_png_view(
                *options.only, options.scale == 0 ? 1 : options.scale, options.png_path)) {
            std::fprintf(stderr, "show_globe: %s\n", problem->message().c_str());
            return status_failed;
        }
        return status_done;
    }

    const View* only = options.only;
    const DrawingStyle style = options.style;
    if (only != nullptr) {
        only->draw(style);
    } else {
        for (const View& view : views) {
            std::puts(view.title);
            view.draw(style);
            std::putchar('\n');
        }
    }
    return flushed("the drawing");
}
