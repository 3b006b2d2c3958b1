// SPDX-License-Identifier: MIT
//
// The picture parser on a tiny shape of 2 lines of 3 LEDs, where each byte of a case is in view:
// lines that are exactly their LEDs and their end, and what follows LEDs on a line caught, never
// copied into the picture. Built with the sanitizers, a read past the input fails here.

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

const named_test tests[] = {
    {"good pictures read exactly", test_good_pictures_read_exactly},
    {"bytes after the LEDs are refused, never copied", test_bytes_after_the_leds_are_refused},
};

} // namespace

int main()
{
    return run_suite("picture file", tests, sizeof tests / sizeof tests[0]);
}
