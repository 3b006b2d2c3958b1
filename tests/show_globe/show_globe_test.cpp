// SPDX-License-Identifier: MIT
//
// show_globe: its drawings against the pictures the tables are generated from (globe/pictures),
// the marks under the led_globe band, the motor view, the two drawing styles, and its options.
// Run as: show_globe_test PATH_TO_SHOW_GLOBE

#include "changed_program.h"
#include "globe_facts.h"
#include "run_program.h"
#include "suite_runner.h"

#include "globe.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Set once by main: CUnit's test functions take no arguments.
std::string show_globe; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

using Lines = std::vector<std::string>;

// The text's lines, each without its end; a last line without one is a line too.
Lines split_lines(const std::string& text)
{
    Lines lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A picture of globe/pictures, by its file name, each line without its end.
Lines read_picture(const std::string& name)
{
    return name == "banner.txt" ? banner_picture_lines() : globe_picture_lines();
}

// The picture as show_globe --ascii --view draws it: each line ended by "\n".
std::string picture_text(const std::string& name)
{
    std::string text;
    for (const std::string& line : read_picture(name)) {
        text += line + "\n";
    }
    return text;
}

// The drawing's lines under each view's title, keyed by the title up to its colon.
std::map<std::string, Lines> views_of(const std::string& out)
{
    std::map<std::string, Lines> views;
    Lines* view = nullptr;
    for (const std::string& line : split_lines(out)) {
        const std::string::size_type colon = line.find(": ");
        const std::string word = line.substr(0, colon);
        if (colon != std::string::npos && (word == "globe picture" || word == "banner" ||
                                           word == "led_globe" || word == "motor")) {
            view = &views[word];
        } else if (view != nullptr && !line.empty()) {
            view->push_back(line);
        }
    }
    return views;
}

const std::map<std::string, Lines>& ascii_views()
{
    static const std::map<std::string, Lines> views =
        views_of(run_program({show_globe, "--ascii"}).out);
    return views;
}

// Lines that differ from the picture, reported on standard error; -1 when the sizes differ.
int lines_unlike(const Lines& drawn, const Lines& picture, const char* what)
{
    if (drawn.size() != picture.size()) {
        std::fprintf(stderr, "%s: %zu lines drawn, %zu in the picture\n", what, drawn.size(),
                     picture.size());
        return -1;
    }
    int differing = 0;
    for (std::size_t row = 0; row < drawn.size(); ++row) {
        if (drawn[row] != picture[row]) {
            std::fprintf(stderr, "%s row %zu:\n  drawn   %s\n  picture %s\n", what, row,
                         drawn[row].c_str(), picture[row].c_str());
            ++differing;
        }
    }
    return differing;
}

void test_banner_matches_its_picture()
{
    CU_ASSERT_EQUAL(lines_unlike(ascii_views().at("banner"), read_picture("banner.txt"), "banner"),
                    0);
}

void test_globe_picture_matches_its_picture()
{
    CU_ASSERT_EQUAL(
        lines_unlike(ascii_views().at("globe picture"), read_picture("globe.txt"), "globe picture"),
        0);
}

// A changed table entry shows as exactly one changed LED: the drawing comes from the module's own
// tables, and the comparison with the picture notices it.
void test_changed_entry_shows_as_one_changed_led()
{
    struct Case {
        TableChange change;
        const char* view = nullptr;
        const char* picture = nullptr;
        std::size_t row = 0;
        std::size_t column = 0;
    };
    const Case cases[] = {
        {{"w", 53, 1}, "banner", "banner.txt", 1, 53},          // top of the second L
        {{"w", 99, 15}, "banner", "banner.txt", 15, 99},        // the last corner
        {{"globe1", 0, 0}, "globe picture", "globe.txt", 0, 0}, // the first corner
        {{"globe2", 149, 3}, "globe picture", "globe.txt", 19, 149},
    };
    const std::vector<unsigned char> image = read_file(show_globe);
    for (const Case& c : cases) {
        const ProgramRun run = run_changed_program(image, c.change, {"--ascii"});
        const Lines drawn = views_of(run.out)[c.view];
        Lines expected = read_picture(c.picture);
        CU_ASSERT_FATAL(c.row < expected.size() && c.column < expected[c.row].size());
        char& led = expected[c.row][c.column];
        led = led == '#' ? '.' : '#';
        CU_ASSERT_EQUAL(run.status, 0);
        CU_ASSERT_EQUAL(lines_unlike(drawn, expected, c.view), 0);
        CU_ASSERT(drawn != read_picture(c.picture));
    }
}

void test_marks_fall_where_the_sum_is_not_the_union()
{
    const Lines& band = ascii_views().at("led_globe");
    // The band's rows, then a line of marks.
    CU_ASSERT_FATAL(band.size() == band_rows + 1);
    const std::string& marks = band[band_rows];
    for (int column = 0; column < globe_columns; ++column) {
        const char mark = static_cast<std::size_t>(column) < marks.size() ? marks[column] : ' ';
        const char expected = sum_carries(column) ? '!' : layers_overlap(column) ? '^' : ' ';
        if (mark != expected) {
            std::fprintf(stderr, "column %d is marked '%c', expected '%c'\n", column, mark,
                         expected);
        }
        CU_ASSERT_EQUAL(mark, expected);
    }
}

void test_band_draws_what_led_globe_returns()
{
    const Lines& band = ascii_views().at("led_globe");
    CU_ASSERT_FATAL(band.size() == band_rows + 1);
    int wrong = 0;
    for (int row = 0; row < band_rows; ++row) {
        CU_ASSERT_FATAL(band[row].size() == static_cast<std::size_t>(globe_columns));
        for (int column = 0; column < globe_columns; ++column) {
            const bool lit = (led_globe(column) >> row & 1) != 0;
            wrong += band[row][column] == (lit ? '#' : '.') ? 0 : 1;
        }
    }
    CU_ASSERT_EQUAL(wrong, 0);
}

void test_motor_view_shows_pattern_bars_and_values()
{
    // motor over the 16 steps: 3 1 4 6 5 5 2 1 1 3 6 2 3 3 0 3
    const Lines expected = {
        "#..####...##.#..", // pin
        "...#......#.....", // motor 6 or more
        "...###....#.....", //
        "..####....#.....", //
        "#.####...##.##.#", //
        "#.#####..#####.#", //
        "##############.#", // motor 1 or more
        "3146552113623303", //
    };
    const Lines& motor_view = ascii_views().at("motor");
    CU_ASSERT_EQUAL(lines_unlike(motor_view, expected, "motor"), 0);
}

// Decodes a half-block drawing back into one string of '#' and '.' per LED row.
Lines decode_half_blocks(const Lines& lines, std::size_t rows)
{
    const std::map<std::string, std::string> cells = {
        {" ", ".."}, {"\u2580", "#."}, {"\u2584", ".#"}, {"\u2588", "##"}};
    Lines decoded;
    for (const std::string& line : lines) {
        std::string upper;
        std::string lower;
        for (std::size_t at = 0; at < line.size();) {
            const std::size_t length = line[at] == ' ' ? 1 : 3;
            const auto cell = cells.find(line.substr(at, length));
            const std::string pair = cell == cells.end() ? "??" : cell->second;
            upper += pair[0];
            lower += pair[1];
            at += length;
        }
        decoded.push_back(upper);
        if (decoded.size() < rows) {
            decoded.push_back(lower);
        }
    }
    return decoded;
}

void test_half_blocks_draw_the_same_leds()
{
    const ProgramRun run = run_program({show_globe});
    CU_ASSERT_EQUAL(run.status, 0);
    CU_ASSERT_STRING_EQUAL(run.err.c_str(), "");
    std::map<std::string, Lines> views = views_of(run.out);
    CU_ASSERT_EQUAL(decode_half_blocks(views["banner"], band_rows), ascii_views().at("banner"));
    CU_ASSERT_EQUAL(decode_half_blocks(views["globe picture"], std::size_t{2} * band_rows),
                    ascii_views().at("globe picture"));
}

void test_help_and_unknown_arguments()
{
    const ProgramRun help = run_program({show_globe, "--help"});
    CU_ASSERT_EQUAL(help.status, 0);
    CU_ASSERT(help.out.find("usage: show_globe [--ascii]") == 0);
    CU_ASSERT(help.out.find("--ascii") != std::string::npos);
    CU_ASSERT_STRING_EQUAL(help.err.c_str(), "");

    const std::vector<std::string> wrong_arguments[] = {
        {"--bogus"}, {"ascii"}, {"--ascii", "-x"}, {"--view"}, {"--view", "globe"}, {"--view", ""},
    };
    for (const std::vector<std::string>& arguments : wrong_arguments) {
        std::vector<std::string> argv{show_globe};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const ProgramRun run = run_program(argv);
        CU_ASSERT_EQUAL(run.status, 2);
        CU_ASSERT_STRING_EQUAL(run.out.c_str(), "");
        // One line, naming the argument.
        CU_ASSERT(run.err.find("'" + arguments.back() + "'") != std::string::npos ||
                  run.err.find(arguments.back() + " takes") != std::string::npos);
        CU_ASSERT(!run.err.empty() && run.err.find('\n') == run.err.size() - 1);
    }
}

// --view draws one view alone: the lines under its title in the whole drawing, without the title
// and the empty line after it. The picture and the banner are then their pictures exactly, which
// globe_tables takes back.
void test_one_view_alone()
{
    const struct {
        const char* name;
        const char* title;
        const char* picture;
    } views[] = {
        {"picture", "globe picture", "globe.txt"},
        {"banner", "banner", "banner.txt"},
        {"band", "led_globe", nullptr},
        {"motor", "motor", nullptr},
    };
    const std::map<std::string, Lines> half_block_views = views_of(run_program({show_globe}).out);
    for (const auto& view : views) {
        const ProgramRun ascii = run_program({show_globe, "--ascii", "--view", view.name});
        CU_ASSERT_EQUAL(ascii.status, 0);
        CU_ASSERT_STRING_EQUAL(ascii.err.c_str(), "");
        CU_ASSERT(split_lines(ascii.out) == ascii_views().at(view.title));
        CU_ASSERT(ascii.out.size() >= 2 && ascii.out.back() == '\n' &&
                  ascii.out[ascii.out.size() - 2] != '\n');
        if (view.picture != nullptr) {
            CU_ASSERT(ascii.out == picture_text(view.picture));
        }
        const ProgramRun half_blocks = run_program({show_globe, "--view", view.name});
        CU_ASSERT_EQUAL(half_blocks.status, 0);
        CU_ASSERT(split_lines(half_blocks.out) == half_block_views.at(view.title));
    }
}

// Output that cannot be written is a failure, status 2 as in every tool: the drawing, the help
// and the version alike.
void test_failed_write_is_an_error()
{
    const struct {
        const char* option;
        const char* said;
    } cases[] = {
        {"--ascii", "show_globe: cannot write the drawing: No space left on device\n"},
        {"--help", "show_globe: cannot write the help: No space left on device\n"},
        {"--version", "show_globe: cannot write the version: No space left on device\n"},
    };
    for (const auto& c : cases) {
        const ProgramRun run =
            run_program({"/bin/sh", "-c", "exec \"$0\" \"$1\" > /dev/full", show_globe, c.option});
        CU_ASSERT_EQUAL(run.status, 2);
        CU_ASSERT_STRING_EQUAL(run.err.c_str(), c.said);
    }
}

void test_version_is_the_modules()
{
    const ProgramRun run = run_program({show_globe, "--version"});
    CU_ASSERT_EQUAL(run.status, 0);
    CU_ASSERT_STRING_EQUAL(run.err.c_str(), "");
    const std::string expected =
        "show_globe (LED globe display module) " + std::to_string(GLOBE_VERSION_MAJOR) + "." +
        std::to_string(GLOBE_VERSION_MINOR) + "." + std::to_string(GLOBE_VERSION_PATCH) + "\n";
    CU_ASSERT_STRING_EQUAL(run.out.c_str(), expected.c_str());
}

// getopt_long's forms: a value as the next argument or after '=', options in any order, a unique
// beginning of a name (one that two names share is neither's); "--" ends the options. Each run
// draws the banner as --ascii --view banner does, or is refused with the same message as in every
// tool.
void test_options_in_every_form_and_order()
{
    const std::string banner = picture_text("banner.txt");
    const std::vector<std::string> drawing_the_banner[] = {
        {"--ascii", "--view", "banner"},
        {"--view", "banner", "--ascii"},
        {"--view=banner", "--ascii"},
        {"--asc", "--vi=banner"},
    };
    for (const std::vector<std::string>& arguments : drawing_the_banner) {
        std::vector<std::string> argv{show_globe};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const ProgramRun run = run_program(argv);
        CU_ASSERT_EQUAL(run.status, 0);
        CU_ASSERT(run.out == banner);
        CU_ASSERT_STRING_EQUAL(run.err.c_str(), "");
    }

    const struct {
        std::vector<std::string> arguments;
        const char* said;
    } refused[] = {
        {{"--bogus"}, "unknown option '--bogus' (try --help)"},
        {{"--view=banner", "-x"}, "unknown option '-x' (try --help)"},
        {{"--bogus=\x1b[2J"}, "unknown option '--bogus=\\x1b[2J' (try --help)"},
        {{"--v=banner"}, "option '--v' could be --view or --version: give more of its name"},
        {{"--ascii=yes"}, "--ascii takes no value"},
        {{"--", "--ascii"}, "unexpected argument '--ascii' (try --help)"},
        {{"--view=", "banner"}, "--view takes picture, banner, band or motor"},
        {{"--view=globe"}, "--view takes picture, banner, band or motor, not 'globe'"},
        {{"--ascii", "--view", "band", "--ascii"}, "--ascii is given twice; give each option once"},
    };
    for (const auto& c : refused) {
        std::vector<std::string> argv{show_globe};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const ProgramRun run = run_program(argv);
        CU_ASSERT_EQUAL(run.status, 2);
        CU_ASSERT_STRING_EQUAL(run.out.c_str(), "");
        CU_ASSERT_STRING_EQUAL(run.err.c_str(),
                               (std::string("show_globe: ") + c.said + "\n").c_str());
    }
}

// --png's options in any order write the same PNG: --scale before --png and --view too.
void test_png_options_in_any_order()
{
    // In the test's own folder of the build, where a killed run leaves nothing of the system's.
    char folder[] = "show_globe_test.XXXXXX";
    CU_ASSERT_FATAL(::mkdtemp(folder) != nullptr);
    const std::string first = std::string(folder) + "/first.png";
    const std::string second = std::string(folder) + "/second.png";
    const ProgramRun scale_first =
        run_program({show_globe, "--scale", "3", "--png", first, "--view", "banner"});
    const ProgramRun scale_last =
        run_program({show_globe, "--view=banner", "--png=" + second, "--scale=3"});
    const std::vector<unsigned char> png = read_file(first);
    const std::vector<unsigned char> same = read_file(second);
    // The two PNGs are all the runs leave: nothing of a temporary file.
    ::unlink(first.c_str());
    ::unlink(second.c_str());
    CU_ASSERT(::rmdir(folder) == 0);
    CU_ASSERT_EQUAL(scale_first.status, 0);
    CU_ASSERT_STRING_EQUAL(scale_first.err.c_str(), "");
    CU_ASSERT_EQUAL(scale_last.status, 0);
    CU_ASSERT(png == same);
    // The header's width and height, big-endian at bytes 16 and 20: the banner at 3 x 3 an LED.
    CU_ASSERT_FATAL(png.size() > 24);
    const auto big_endian_word = [&](std::size_t at) {
        return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 |
               std::uint32_t{png[at + 2]} << 8 | png[at + 3];
    };
    CU_ASSERT_EQUAL(big_endian_word(16), 3U * banner_columns);
    CU_ASSERT_EQUAL(big_endian_word(20), 3U * band_rows);
}

const named_test tests[] = {
    {"the banner drawing matches its picture", test_banner_matches_its_picture},
    {"the globe picture drawing matches its picture", test_globe_picture_matches_its_picture},
    {"a changed table entry shows as one changed LED", test_changed_entry_shows_as_one_changed_led},
    {"marks fall where the sum is not the union, carries apart",
     test_marks_fall_where_the_sum_is_not_the_union},
    {"the band draws what led_globe returns", test_band_draws_what_led_globe_returns},
    {"the motor view shows the pattern, bars and values",
     test_motor_view_shows_pattern_bars_and_values},
    {"half blocks draw the same LEDs as --ascii", test_half_blocks_draw_the_same_leds},
    {"--view draws one view alone", test_one_view_alone},
    {"--help, and unknown arguments", test_help_and_unknown_arguments},
    {"a failed write is an error, status 2", test_failed_write_is_an_error},
    {"--version says the module's version", test_version_is_the_modules},
    {"options in every form and order, and the refusals every tool gives",
     test_options_in_every_form_and_order},
    {"--png's options in any order", test_png_options_in_any_order},
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: show_globe_test PATH_TO_SHOW_GLOBE\n", stderr);
        return 2;
    }
    show_globe = argv[1];
    return run_suite("show_globe", tests, sizeof tests / sizeof tests[0]);
}
