/* SPDX-License-Identifier: MIT */
/* The host LCD functions, called from C as the firmware calls the driver: their messages on
 * standard error, exactly and without newlines, and nothing on standard output. */

#include "host_lcd.h"
#include "suite_runner.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

/* Standard output and standard error, sent to temporary files between begin and end. */
struct capture {
    /* In all three arrays index 0 is standard output and index 1 standard error, so descriptor i +
       1 belongs to index i. */
    FILE* files[2];
    int saved[2];
    /* Holds up to 255 bytes and a terminator; longer output is cut. */
    char text[2][256];
};

static void begin_capture(struct capture* c)
{
    /* Text still buffered from before the capture would otherwise be flushed into the temporary
       files. */
    fflush(NULL);
    for (int i = 0; i < 2; ++i) {
        c->files[i] = tmpfile();
        c->saved[i] = dup(i + 1);
        CU_ASSERT_FATAL(c->files[i] != NULL && c->saved[i] >= 0);
        /* Redirecting the descriptor, not the FILE, also catches output written without stdio. */
        dup2(fileno(c->files[i]), i + 1);
    }
}

static void end_capture(struct capture* c)
{
    /* Must come before the descriptors are restored, or text still in the buffers would reach the
       real streams and be missing from the capture. */
    fflush(NULL);
    for (int i = 0; i < 2; ++i) {
        dup2(c->saved[i], i + 1);
        close(c->saved[i]);
        /* The redirected descriptor shares its file position with the temporary file, so writing
           left it at the end. */
        rewind(c->files[i]);
        const size_t got = fread(c->text[i], 1, sizeof c->text[i] - 1, c->files[i]);
        c->text[i][got] = '\0';
        fclose(c->files[i]);
    }
}

static const char* written_out(const struct capture* c)
{
    return c->text[0];
}

static const char* written_err(const struct capture* c)
{
    return c->text[1];
}

static void test_putc_names_the_character(void)
{
    static const struct {
        char c;
        const char* message;
    } cases[] = {
        {'A', "Door is 'A'"},
        {' ', "Door is ' '"},
        {'%', "Door is '%'"}, /* the character is data, never part of the format */
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        struct capture c;
        begin_capture(&c);
        const int written = EE_lcd_putc(cases[i].c);
        end_capture(&c);
        /* The text is filled in only by end_capture, so the checks follow it. */
        CU_ASSERT_STRING_EQUAL(written_err(&c), cases[i].message);
        CU_ASSERT_STRING_EQUAL(written_out(&c), "");
        /* The result is the number of characters written, as with printf: 11 for "Door is 'A'". */
        CU_ASSERT_EQUAL(written, (int)strlen(cases[i].message));
    }
}

static void test_goto_names_x_then_y(void)
{
    /* Unequal x and y make a swap of the two show, and the last case, the limits of a 32-bit int,
       gives the longest message, 42 characters. */
    static const struct {
        int x;
        int y;
        const char* message;
    } cases[] = {
        {3, 7, "I am in (X, Y) = (3, 7)"},
        {-4, 0, "I am in (X, Y) = (-4, 0)"},
        {0, -12, "I am in (X, Y) = (0, -12)"},
        {INT_MIN, INT_MAX, "I am in (X, Y) = (-2147483648, 2147483647)"},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        struct capture c;
        begin_capture(&c);
        const int written = EE_lcd_goto(cases[i].x, cases[i].y);
        end_capture(&c);
        CU_ASSERT_STRING_EQUAL(written_err(&c), cases[i].message);
        CU_ASSERT_STRING_EQUAL(written_out(&c), "");
        CU_ASSERT_EQUAL(written, (int)strlen(cases[i].message));
    }
}

static void test_calls_write_back_to_back(void)
{
    /* One capture spans all three calls, so a newline or separator added by any of them would
       break the match. */
    struct capture c;
    begin_capture(&c);
    EE_lcd_goto(3, 7);
    EE_lcd_putc('A');
    EE_lcd_goto(-1, 2);
    end_capture(&c);
    CU_ASSERT_STRING_EQUAL(written_err(&c),
                           "I am in (X, Y) = (3, 7)Door is 'A'I am in (X, Y) = (-1, 2)");
    CU_ASSERT_STRING_EQUAL(written_out(&c), "");
}

static const struct named_test tests[] = {
    {"putc names the character on standard error", test_putc_names_the_character},
    {"goto names x then y, signs included", test_goto_names_x_then_y},
    {"calls in a row write one line, back to back", test_calls_write_back_to_back},
};

int main(void)
{
    return run_suite("host LCD functions", tests, sizeof tests / sizeof tests[0]);
}
