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
#include "file_io.h"
#include "globe.h"
#include "globe_tables.h"
#include "png_picture.h"
#include "whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool lit(std::int32_t column_value, int row)
{
    return ((column_value >> row) & 1) != 0;
}

void show_picture(DrawingStyle style)
{
    draw_bitmap(style, 2 * band_rows, globe_columns, [](int row, int column) {
        return row < band_rows ? lit(globe1[column], row) : lit(globe2[column], row - band_rows);
    });
}

void show_banner(DrawingStyle style)
{
    draw_bitmap(style, band_rows, banner_columns,
                [](int row, int column) { return lit(w[column], row); });
}

// led_globe adds the layers instead of joining them, so where they share a lit LED its answer
// differs from the picture, and where the sum carries past row 15 part of it leaves the band.
void show_band(DrawingStyle style)
{
    draw_bitmap(style, band_rows, globe_columns,
                [](int row, int column) { return lit(led_globe(column), row); });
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

void show_motor(DrawingStyle style)
{
    const int highest = 6;
    draw_bitmap(style, 1, motor_steps, [](int, int step) { return pin[step] != 0; });
    draw_bitmap(style, highest, motor_steps,
                [](int row, int step) { return motor(step) >= highest - row; });
    for (int step = 0; step < motor_steps; ++step) {
        std::printf("%d", motor(step));
    }
    std::putchar('\n');
}

// The views as LED bitmaps, for PNG: the motor's is its pin row over its bars.
bool picture_lit(int row, int column)
{
    return row < band_rows ? lit(globe1[column], row) : lit(globe2[column], row - band_rows);
}

bool banner_lit(int row, int column)
{
    return lit(w[column], row);
}

bool band_lit(int row, int column)
{
    return lit(led_globe(column), row);
}

bool motor_lit(int row, int step)
{
    const int highest = 6;
    return row == 0 ? pin[step] != 0 : motor(step) >= highest - (row - 1);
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
     show_motor, 7, motor_steps, motor_lit},
};

int write_png_view(const View& view, int scale, const std::string& path)
{
    std::string png;
    Problem problem;
    if (!write_png_picture(view.rows, view.columns, scale, view.lit, png, problem)) {
        std::fprintf(stderr, "show_globe: %s\n", problem.text.c_str());
        return 1;
    }
    const WrittenWhole written = write_whole_file(path, png);
    if (written.problem) {
        std::fprintf(stderr, "show_globe: %s\n", written.problem->message().c_str());
        return 1;
    }
    return 0;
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
    std::puts("usage: show_globe [--ascii] [--view picture|banner|band|motor]\n"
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
              "  --help       show this text");
}

struct Options {
    DrawingStyle style = DrawingStyle::half_blocks;
    const View* only = nullptr;
    const char* png_path = nullptr;
    int scale = 0; // 0 when not given
};

// The whole number of 1 to largest_png_scale that `text` is, or 0.
int scale_from(const char* text)
{
    char* end = nullptr;
    const long value = text == nullptr ? 0 : std::strtol(text, &end, 10);
    if (text == nullptr || end == text || *end != '\0' || value < 1 || value > largest_png_scale) {
        return 0;
    }
    return static_cast<int>(value);
}

// Reads the option at argv[i], and its value, moving i past them; says what is wrong and returns
// false if they are not right.
bool read_option(int argc, char** argv, int& i, Options& options)
{
    const std::string option = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (option == "--ascii") {
        options.style = DrawingStyle::ascii;
        return true;
    }
    if (option == "--view") {
        ++i;
        options.only = value == nullptr ? nullptr : view_named(value);
        if (options.only == nullptr) {
            std::fprintf(stderr,
                         "show_globe: --view takes picture, banner, band or motor, not '%s'\n",
                         value == nullptr ? "" : value);
        }
        return options.only != nullptr;
    }
    if ((option == "--png" && options.png_path != nullptr) ||
        (option == "--scale" && options.scale != 0)) {
        std::fprintf(stderr, "show_globe: %s is given twice\n", option.c_str());
        return false;
    }
    if (option == "--png") {
        ++i;
        options.png_path = value;
        if (value == nullptr || value[0] == '\0') {
            std::fputs("show_globe: --png takes the name of the file to write\n", stderr);
            return false;
        }
        return true;
    }
    if (option == "--scale") {
        ++i;
        options.scale = scale_from(value);
        if (options.scale == 0) {
            std::fprintf(stderr, "show_globe: --scale takes a whole number of 1 to %d, not '%s'\n",
                         largest_png_scale, value == nullptr ? "" : value);
        }
        return options.scale != 0;
    }
    std::fprintf(stderr, "show_globe: unknown argument '%s' (try --help)\n", argv[i]);
    return false;
}

// The status of a run that writes a PNG.
int write_png(const Options& options)
{
    if (options.only == nullptr) {
        std::fputs("show_globe: --png writes one view: name it with --view\n", stderr);
        return 2;
    }
    return write_png_view(*options.only, options.scale == 0 ? 1 : options.scale, options.png_path);
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            show_usage();
            if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
                std::perror("show_globe: cannot write the help");
                return 1;
            }
            return 0;
        }
        if (!read_option(argc, argv, i, options)) {
            return 2;
        }
    }
    if (options.scale != 0 && options.png_path == nullptr) {
        std::fputs("show_globe: --scale sizes the LEDs of --png; give --png FILE too\n", stderr);
        return 2;
    }
    if (options.png_path != nullptr) {
        return write_png(options);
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

    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::perror("show_globe: cannot write the drawing");
        return 1;
    }
    return 0;
}
