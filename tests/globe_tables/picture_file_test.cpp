// SPDX-License-Identifier: MIT
//
// The picture parser on a tiny shape of 2 lines of 3 LEDs, where each byte of a case is in view:
// lines that are exactly their LEDs and their end, and what follows LEDs on a line caught, never
// copied into the picture. Built with the sanitizers, a read past the input fails here. And the
// names in messages, escaped by the same UTF-8 and control-character rules as the pictures' bad
// characters (the pictures' own cases are tests/fixtures/bad_pictures.tsv).

#include "file_io.h"
#include "picture_file.h"
#include "suite_runner.h"

#include <cstdio>
#include <string>

namespace {

const PictureShape tiny{"tiny picture", 2, 3};

void test_good_pictures_read_exactly()
{
    const struct {
        std::string text;
        Picture picture;
    } cases[] = {
        {"##.\n..#\n", {"##.", "..#"}},
        {"##.\r\n..#\r\n", {"##.", "..#"}},
        {"##.\n..#", {"##.", "..#"}},
        {"##.\r\n..#", {"##.", "..#"}},
    };
    for (const auto& c : cases) {
        Picture picture;
        const std::optional<Problem> problem = parse_picture(c.text, tiny, picture);
        CU_ASSERT(!problem);
        CU_ASSERT(picture == c.picture);
        CU_ASSERT_EQUAL(picture_text(picture), "##.\n..#\n");
    }
}

void test_bytes_after_the_leds_are_refused()
{
    const char* const not_led = " is not an LED: '#' draws a lit one and '.' an unlit one";
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        // Three LEDs and a continuation byte: once accepted as three characters and copied in.
        {"##.\r\n..#\xa1", std::string("2:4: the byte 0xa1") + not_led},
        {"##.\xa1\xa1\xa1\n..#\n", std::string("1:4: the byte 0xa1") + not_led},
        {"##.\n..#\xe2\x96",
         std::string("2:4: the byte 0xe2 (a UTF-8 sequence cut short)") + not_led},
        {"##.\n..#\r", std::string("2:4: the byte 0x0d") + not_led},
        {"##.\n..#\n\n", "3:1: the tiny picture has 2 lines, and this is line 3"},
        {"##\xc3\xa9\n..#\n", std::string("1:3: '\xc3\xa9' (U+00E9)") + not_led},
    };
    for (const auto& c : cases) {
        Picture picture;
        const std::optional<Problem> problem = parse_picture(c.text, tiny, picture);
        CU_ASSERT_FATAL(problem.has_value());
        if (problem->message() != c.message) {
            std::fprintf(stderr, "said %s\n", problem->message().c_str());
        }
        CU_ASSERT_EQUAL(problem->message(), c.message);
    }
}

// Each rule of shown_path on both sides of its bounds: UTF-8 sequences whole and shortest (their
// lead bytes, second bytes and continuations), controls by their value, and the characters that
// reorder or hide text by their code point; everything else as it is.

void test_names_escaped_on_both_sides_of_each_rule()
{
    const struct {
        const char* path;
        const char* shown;
    } cases[] = {
        {"a\xc1\xbf", "a\\xc1\\xbf"},
        {"\xc2\x80", "\\u0080"},
        {"\xdf\xbf", "\xdf\xbf"},
        {"\xe0\x9f\xbf", "\\xe0\\x9f\\xbf"},
        {"\xe0\xa0\x80", "\xe0\xa0\x80"},
        {"\xed\x9f\xbf", "\xed\x9f\xbf"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"\xf0\x8f\xbf\xbf", "\\xf0\\x8f\\xbf\\xbf"},
        {"\xf0\x90\x80\x80", "\xf0\x90\x80\x80"},
        {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"\xf5\x80\x80\x80", "\\xf5\\x80\\x80\\x80"},
        {"\xc3\xbf", "\xc3\xbf"},
        {"\xc3\xc0", "\\xc3\\xc0"},
        {"\xc3\x7f", "\\xc3\\x7f"},
        {"\xe2\x82\xc0", "\\xe2\\x82\\xc0"},
        {"x\xc3", "x\\xc3"},
        {"\x1f", "\\x1f"},
        {" ~", " ~"},
        {"\x7f", "\\x7f"},
        {"\n\t\r", "\\n\\t\\x0d"},
        {"\xc2\x9f", "\\u009f"},
        {"\xc2\xa0", "\xc2\xa0"},
        {"\xc2\xac\xc2\xad\xc2\xae", "\xc2\xac\\u00ad\xc2\xae"},
        {"\xd8\x9b\xd8\x9c", "\xd8\x9b\\u061c"},
        {"\xe1\xa0\x8e", "\\u180e"},
        {"\xe2\x80\x8a\xe2\x80\x8b", "\xe2\x80\x8a\\u200b"},
        {"\xe2\x80\x8f\xe2\x80\x90", "\\u200f\xe2\x80\x90"},
        {"\xe2\x80\xa7\xe2\x80\xa8", "\xe2\x80\xa7\\u2028"},
        {"\xe2\x80\xae\xe2\x80\xaf", "\\u202e\xe2\x80\xaf"},
        {"\xe2\x81\x9f\xe2\x81\xa0", "\xe2\x81\x9f\\u2060"},
        {"\xe2\x81\xa6", "\\u2066"},
        {"\xe2\x81\xa9\xe2\x81\xaa", "\\u2069\xe2\x81\xaa"},
        {"\xef\xbb\xbf", "\\ufeff"},
    };
    for (const auto& c : cases) {
        const std::string shown = shown_path(c.path);
        if (shown != c.shown) {
            std::fprintf(stderr, "%s shown as %s, not %s\n", c.shown, shown.c_str(), c.shown);
        }
        CU_ASSERT_EQUAL(shown, c.shown);
    }
}

const named_test tests[] = {
    {"good pictures read exactly", test_good_pictures_read_exactly},
    {"bytes after the LEDs are refused, never copied", test_bytes_after_the_leds_are_refused},
    {"names escaped on both sides of each rule", test_names_escaped_on_both_sides_of_each_rule},
};

} // namespace

int main()
{
    return run_suite("picture file", tests, sizeof tests / sizeof tests[0]);
}
