// SPDX-License-Identifier: MIT
//
// show_globe: draws the display's data from the globe module, so that a wrong entry, a shifted
// letter or a glyph that does not read shows at a glance. It draws four views, each under a
// one-line title and followed by an empty line: the globe picture, the banner, what led_globe
// returns, and the motor pattern. `--view NAME` draws one view alone, without title or empty line:
// with --ascii, the picture or banner is a file that globe_tables writes back into the tables.

#include "bitmap_drawing.h"
#include "globe.h"
#include "globe_tables.h"

#include <cstdint>
#include <cstdio>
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

struct View {
    const char* name; // for --view
    const char* title;
    void (*draw)(DrawingStyle);
};

const View views[] = {
    {"picture", "globe picture: globe1 over globe2, 32 rows by 200 columns", show_picture},
    {"banner", "banner: w, 16 rows by 100 columns", show_banner},
    {"band",
     "led_globe: sum of the layers, 16 rows by 200 columns (^ sum differs from the union, ! sum "
     "carries past row 15)",
     show_band},
    {"motor", "motor: pin over its 16 steps, then motor(step) as bars of 0 to 6 and as digits",
     show_motor},
};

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
              "Draws the LED globe's data from the globe module: the globe picture (globe1 over\n"
              "globe2), the banner (w), what led_globe returns with its columns marked where the\n"
              "sum of the layers differs from their union, and the motor pattern.\n"
              "\n"
              "  --ascii      draw '#' for a lit LED and '.' for an unlit one, one LED row a line\n"
              "               (by default, Unicode half blocks draw two LED rows a line)\n"
              "  --view NAME  draw that view alone, without its title: with --ascii, the picture\n"
              "               or the banner as a file to edit and give to globe_tables\n"
              "  --help       show this text");
}

} // namespace

int main(int argc, char** argv)
{
    DrawingStyle style = DrawingStyle::half_blocks;
    const View* only = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ascii") == 0) {
            style = DrawingStyle::ascii;
        } else if (std::strcmp(argv[i], "--view") == 0) {
            if (i + 1 == argc || (only = view_named(argv[i + 1])) == nullptr) {
                std::fprintf(stderr,
                             "show_globe: --view takes picture, banner, band or motor, not '%s'\n",
                             i + 1 == argc ? "" : argv[i + 1]);
                return 2;
            }
            ++i;
        } else if (std::strcmp(argv[i], "--help") == 0) {
            show_usage();
            return 0;
        } else {
            std::fprintf(stderr, "show_globe: unknown argument '%s' (try --help)\n", argv[i]);
            return 2;
        }
    }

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
