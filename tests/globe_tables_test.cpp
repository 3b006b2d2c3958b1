// SPDX-License-Identifier: MIT
//
// globe_tables: pictures written back into a copy of the source tree's tables and fixtures. The
// round trip, one changed LED of each table, --check, and bad input refused with nothing changed.
// Run as: globe_tables_test PATH_TO_GLOBE_TABLES SOURCE_ROOT

#include "changed_program.h"
#include "run_program.h"
#include "suite_runner.h"
#include "tree_workspace.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Set once by main: CUnit's test functions take no arguments.
std::string globe_tables; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
// The root of the source tree, handed with globe_tables to each Workspace. Both stay empty until
// main fills them, so nothing that runs before main may read them.
std::string source_root;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

// Changes only the first `from`. When there is none, it reports this on standard error and hands
// the text back unedited, so the test goes on and fails where the edit's effect is expected; the
// message tells that failure from one of the program.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::string::size_type at = text.find(from);
    if (at == std::string::npos) {
        std::fprintf(stderr, "the test's edit finds no \"%s\"\n", from.c_str());
        return text;
    }
    return text.replace(at, from.size(), to);
}

// Runs the program on three spellings of the same pictures, with and without --check, and expects
// the same answer from all six runs: status 0, one line of output and an unchanged tree.
void test_todays_pictures_give_todays_tables()
{
    // The pictures as show_globe draws them, and as an editor may save them.
    const std::function<std::string(const std::string&)> forms[] = {
        [](const std::string& text) { return text; },
        [](const std::string& text) {
            std::string crlf;
            for (const char c : text) {
                // The conditional has a string literal on one side and a std::string on the other,
                // so its type is std::string and a line end adds two characters where the other
                // characters add one.
                crlf += c == '\n' ? "\r\n" : std::string(1, c);
            }
            return crlf;
        },
        [](const std::string& text) { return text.substr(0, text.size() - 1); }, // no last end
    };
    for (const auto& form : forms) {
        // A new workspace for each form, because the form is applied to the files found in it. In
        // a shared one the last form would cut the "\n" from a text already made "\r\n" and leave
        // a lone "\r".
        const Workspace workspace(globe_tables, source_root);
        for (const char* picture : {"banner.txt", "picture.txt"}) {
            write_text(workspace.pictures / picture, form(read_text(workspace.pictures / picture)));
        }
        // Taken once, after the pictures are rewritten and before either run, so both runs are
        // held to the same starting state.
        const auto before = snapshot(workspace.tree);
        // Only "--check" has a meaning here and is put before the other arguments. The second
        // value merely marks the pass without it, since --banner is in the arguments both times.
        for (const char* check : {"--check", "--banner"}) {
            std::vector<std::string> arguments{"--banner", "@/banner.txt", "--picture",
                                               "@/picture.txt"};
            if (std::string(check) == "--check") {
                arguments.insert(arguments.begin(), check);
            }
            const ProgramRun run = workspace.run(arguments);
            CU_ASSERT_EQUAL(run.status, 0);
            CU_ASSERT_STRING_EQUAL(
                run.out.c_str(),
                "globe_tables: the tables and fixtures match the pictures; nothing to change\n");
            CU_ASSERT_STRING_EQUAL(run.err.c_str(), "");
            // This matters most in the pass without --check: that run is allowed to write, and
            // must still leave the tree as it was.
            CU_ASSERT(snapshot(workspace.tree) == before);
        }
    }
}

// The lines of `after` that differ from `before`, by line index; both have the same lines.
std::map<std::size_t, std::string> changed_lines(const std::string& before,
                                                 const std::string& after)
{
    const std::vector<std::string> old_lines = split_lines(before);
    const std::vector<std::string> new_lines = split_lines(after);
    std::map<std::size_t, std::string> changed;
    // Fatal, because the loop below indexes both texts by the same number. An added or removed
    // line would also shift the lines after it and make them look changed.
    CU_ASSERT_EQUAL_FATAL(old_lines.size(), new_lines.size());
    for (std::size_t i = 0; i < old_lines.size(); ++i) {
        if (old_lines[i] != new_lines[i]) {
            changed[i] = new_lines[i];
        }
    }
    return changed;
}

// The table a line of a source file belongs to: the name in the last "NAME[" declaration above it.
std::string table_of_line(const std::string& text, std::size_t index)
{
    const std::vector<std::string> lines = split_lines(text);
    for (std::size_t i = index + 1; i-- > 0;) {
        const std::string::size_type bracket = lines[i].find('[');
        // Only a line that starts with "const " in its first column counts as a declaration, so
        // the indented lines of values are passed over on the way up.
        if (lines[i].compare(0, 6, "const ") == 0 && bracket != std::string::npos) {
            // The name lies between the bracket and the last space before it. In "const
            // std::int32_t wt[100]" the space is at 18 and the bracket at 21, so two characters
            // from 19 are taken: "wt".
            const std::string::size_type space = lines[i].rfind(' ', bracket);
            return lines[i].substr(space + 1, bracket - space - 1);
        }
    }
    return {};
}

// The numbers of a table line after its index comment, in order.
std::vector<long> values_of_line(const std::string& line)
{
    std::vector<long> values;
    std::istringstream in(line.substr(line.find("*/") + 2));
    long value = 0;
    char comma = 0;
    // A number counts only with a comma behind it, as the table lines write it. " 0, 512," gives 0
    // and 512, and the loop ends when no further number can be read.
    while (in >> value >> comma && comma == ',') {
        values.push_back(value);
    }
    return values;
}

// One LED and where it must show up. Row and column count from 0 in the picture; `table` is the
// name in the module's source and `reference` the one in the reference tables. `bit` is the row
// within that table's own 16 rows: row 19 of the globe picture is in globe2, at bit 19 - 16 = 3.
struct OneLed {
    const char* option;
    const char* picture;
    const char* fixture;
    std::size_t row;
    std::size_t column;
    const char* table;
    const char* reference;
    int bit;
};

// Checks that exactly entry `column` of `table` changed in the source file, by the given bit and
// nothing else, and returns its line as "table[column] old -> new".
std::string check_one_entry_changed(const std::string& before, const std::string& after,
                                    const OneLed& led, const char* table)
{
    // Works from the texts alone: it finds the one changed line, names its table from the lines
    // above it, then compares the values before and after. The caller uses the returned text to
    // build the output it expects from the program.
    const std::map<std::size_t, std::string> changed = changed_lines(before, after);
    // Fatal, since the next lines take the first changed line and there must be one. A second
    // changed line would mean that the edit reached beyond its entry.
    CU_ASSERT_EQUAL_FATAL(changed.size(), 1);
    const std::size_t index = changed.begin()->first;
    CU_ASSERT_EQUAL(table_of_line(after, index), table);
    const std::string old_line = split_lines(before)[index];
    const std::string& new_line = changed.begin()->second;
    char first_index[32];
    std::snprintf(first_index, sizeof first_index, "/* %3zu */", led.column / 10 * 10);
    CU_ASSERT(new_line.find(first_index) != std::string::npos);
    CU_ASSERT_EQUAL(old_line.size(), new_line.size()); // the layout is kept
    const std::vector<long> old_values = values_of_line(old_line);
    const std::vector<long> new_values = values_of_line(new_line);
    // Fatal, because the loop below uses the old line's count to index the new values too.
    CU_ASSERT_EQUAL_FATAL(old_values.size(), new_values.size());
    // The entry's place within its line of ten: column 53 is at 3, the fourth value.
    const std::size_t entry = led.column % 10;
    CU_ASSERT_FATAL(entry < old_values.size());
    for (std::size_t i = 0; i < old_values.size(); ++i) {
        // Exclusive or flips the LED's bit whichever way it was, so a case need not say whether
        // its LED was lit. With bit 15 an old value of 0 must become 32768; the other nine values
        // must stay equal.
        CU_ASSERT_EQUAL(new_values[i],
                        i == entry ? old_values[i] ^ (1L << led.bit) : old_values[i]);
    }
    return std::string(table) + "[" + std::to_string(led.column) + "] " +
           std::to_string(old_values[entry]) + " -> " + std::to_string(new_values[entry]);
}

// Follows one LED through a --check run, a writing run and a second --check. The expected listing
// is built from the files before and after the write, then compared with what both of the first
// two runs printed, so --check must announce exactly what the write does.
void test_one_changed_led_changes_that_entry_in_each_file()
{
    // The cases take corners of the banner and of both halves of the globe picture. Rows 0 to 15
    // of that picture belong to globe1 and rows 16 to 31 to globe2, so row 31 is again bit 15.
    const OneLed cases[] = {
        {"--banner", "banner.txt", banner_fixture, 1, 53, "w", "wt", 1},   // top of the 2nd L
        {"--banner", "banner.txt", banner_fixture, 15, 99, "w", "wt", 15}, // the last corner
        {"--picture", "picture.txt", picture_fixture, 0, 0, "globe1", "globe1t", 0},
        {"--picture", "picture.txt", picture_fixture, 15, 149, "globe1", "globe1t", 15},
        {"--picture", "picture.txt", picture_fixture, 19, 149, "globe2", "globe2t", 3},
        {"--picture", "picture.txt", picture_fixture, 31, 199, "globe2", "globe2t", 15},
    };
    for (const OneLed& led : cases) {
        // Each case starts from an unchanged tree; otherwise the LEDs written by earlier cases
        // would appear as further differences.
        const Workspace workspace(globe_tables, source_root);
        const std::string picture = workspace.switched(led.picture, led.row, led.column);
        const auto before = snapshot(workspace.tree);

        // Has to come before the writing run, while there is still something to report. Status 1
        // means that differences were found, apart from 0 for a match and 2 for refused input.
        const ProgramRun check = workspace.run({"--check", led.option, picture});
        CU_ASSERT_EQUAL(check.status, 1);
        CU_ASSERT(snapshot(workspace.tree) == before);

        const ProgramRun run = workspace.run({led.option, picture});
        CU_ASSERT_EQUAL(run.status, 0);
        CU_ASSERT_STRING_EQUAL(run.err.c_str(), "");
        const auto after = snapshot(workspace.tree);
        CU_ASSERT_EQUAL_FATAL(after.size(), before.size()); // no file left behind
        const std::string module_change = check_one_entry_changed(
            before.at(module_file).text, after.at(module_file).text, led, led.table);
        const std::string reference_change = check_one_entry_changed(
            before.at(reference_file).text, after.at(reference_file).text, led, led.reference);
        const std::map<std::size_t, std::string> fixture_lines =
            changed_lines(before.at(led.fixture).text, after.at(led.fixture).text);
        CU_ASSERT_EQUAL(fixture_lines.size(), 1);
        // A fixture has one line for each row, without a heading, so the index of its changed line
        // is the LED's row itself.
        CU_ASSERT(fixture_lines.count(led.row) == 1);
        // Stronger than the one changed line: the fixture must now equal the given picture byte
        // for byte, line ends included.
        CU_ASSERT_EQUAL(read_text(workspace.tree / led.fixture), read_text(picture));
        for (const char* file : tree_files) {
            // Rewriting a file must keep its mode, and this is checked for the untouched files as
            // well as the three that change.
            CU_ASSERT_EQUAL(after.at(file).mode, before.at(file).mode);
            if (file != module_file && file != reference_file && file != led.fixture) {
                CU_ASSERT(after.at(file).text == before.at(file).text);
            }
        }

        const std::string tree = workspace.tree.string() + "/";
        // Read from the fixture as it was before the write, because afterwards it holds the new
        // state.
        const std::string old_led =
            split_lines(before.at(led.fixture).text)[led.row].substr(led.column, 1);
        std::ostringstream listed;
        // One line for each changed file, in the order module, reference tables, fixture. These
        // three lines are the 3 entries in both closing messages. Row and column are printed
        // counting from 0, as in the case.
        listed << tree << module_file << ": " << module_change << "\n"
               << tree << reference_file << ": " << reference_change << "\n"
               << tree << led.fixture << ": row " << led.row << ", column " << led.column << ": "
               << old_led << " -> " << (old_led == "#" ? "." : "#") << "\n";
        CU_ASSERT_STRING_EQUAL(run.out.c_str(),
                               (listed.str() + "globe_tables: changed 3 entries\n").c_str());
        CU_ASSERT_STRING_EQUAL(
            check.out.c_str(),
            (listed.str() + "globe_tables: 3 entries differ from the pictures; nothing changed\n")
                .c_str());

        // Written, the tree matches the picture.
        CU_ASSERT_EQUAL(workspace.run({"--check", led.option, picture}).status, 0);
    }
}

using Edit = std::function<std::string(const std::string&)>;

// An edit that changes the first `from` in a text to `to`.
Edit replacing(const std::string& from, const std::string& to)
{
    // Captures copies. The edit is kept in a table of cases and called long after the strings
    // built for this call are gone, so references would dangle.
    return [from, to](const std::string& text) { return replaced(text, from, to); };
}

// One refused run. A case that ends after `message` edits no file and only has wrong arguments;
// the members after it describe damage done to one file first.
struct BadInput {
    const char* what;
    std::vector<std::string> arguments; // "@" stands for the pictures folder
    const char* message;                // all of standard error, "%" standing for the tree
    const char* file = nullptr;         // a file of the tree (or of the pictures, "@/NAME")
    // Must be given whenever `file` is: the test calls it without asking, and calling an empty
    // std::function throws.
    Edit edit = nullptr;                // made to that file before the run
    // The line "{line}" stands for in the message: the line of the edited file that holds this
    // text, or the one `lines_after` it. Found, not pinned, so that the tree's files may change.
    const char* line_text = nullptr;
    int lines_after = 0;
};

// The message with "{line}" replaced by the number of the line of `text` that holds `line_text`,
// plus `lines_after`.
std::string with_line(std::string message, const std::string& text, const char* line_text,
                      int lines_after)
{
    const std::string::size_type marker = message.find("{line}");
    // A case without a line to look up, or a message without the marker, is passed through as it
    // is.
    if (line_text == nullptr || marker == std::string::npos) {
        return message;
    }
    const std::string::size_type at = text.find(line_text);
    if (at == std::string::npos) {
        std::fprintf(stderr, "the test's file has no line \"%s\"\n", line_text);
        return message;
    }
    // Lines count from 1: the line ends before the match are counted and one is added, so a match
    // in the first line gives 1 and a match after three line ends gives 4.
    const auto line =
        std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n') + 1 +
        lines_after;
    // The 6 is the length of "{line}".
    return message.replace(marker, 6, std::to_string(line));
}

// Each case must end with status 2, nothing on standard output, exactly the expected error and no
// file changed. The last two cases pair a good banner with something bad of the picture's: they
// fail if the banner's changes are written before all the input has been checked.
void test_bad_input_is_refused_and_nothing_changes()
{
    // Positions in the messages count from 1, unlike the row and column of a changed LED. For a
    // wrong length the column is the first one where the line departs from the right length: 100
    // for 99 characters, 101 for 101. In the case of the entry the band cannot show, 66048 is
    // 65536 + 512: the old value with bit 16 added, one above the highest row's bit 15.
    const BadInput cases[] = {
        {"a missing picture",
         {"--banner", "@/missing.txt"},
         "cannot read @/missing.txt: No such file or directory"},
        {"the banner given as the picture",
         {"--picture", "@/banner.txt"},
         "@/banner.txt:1:101: the line has 100 characters; the globe picture's lines have 200 "
         "(this is a banner: give it with --banner)"},
        {"the picture given as the banner",
         {"--banner", "@/picture.txt"},
         "@/picture.txt:1:101: the line has 200 characters; the banner's lines have 100 (this is "
         "a globe picture: give it with --picture)"},
        {"a line short",
         {"--banner", "@/banner.txt"},
         "@/banner.txt:16:1: the banner ends after 15 lines; it has 16",
         "@/banner.txt",
         [](const std::string& text) {
             // The search starts before the final line end, so it finds the end of the line above
             // and keeps the text up to there. For "a\nb\n" it starts at 2, finds 1 and leaves
             // "a\n".
             return text.substr(0, text.rfind('\n', text.size() - 2) + 1);
         }},
        {"a line too many",
         {"--banner", "@/banner.txt"},
         "@/banner.txt:17:1: the banner has 16 lines, and this is line 17",
         "@/banner.txt",
         [](const std::string& text) { return text + text.substr(0, 101); }},
        {"a character short",
         {"--banner", "@/banner.txt"},
         "@/banner.txt:1:100: the line has 99 characters; the banner's lines have 100",
         "@/banner.txt",
         replacing(".\n.", "\n.")},
        {"a character too many",
         {"--banner", "@/banner.txt"},
         "@/banner.txt:1:101: the line has 101 characters; the banner's lines have 100",
         "@/banner.txt",
         replacing(".\n.", "..\n.")},
        {"a character other than # and .",
         {"--picture", "@/picture.txt"},
         "@/picture.txt:1:5: 'o' is not an LED: '#' draws a lit one and '.' an unlit one",
         "@/picture.txt",
         replacing(".....", "....o")},
        {"a control character",
         {"--banner", "@/banner.txt"},
         "@/banner.txt:1:1: the byte 0x09 is not an LED: '#' draws a lit one and '.' an unlit one",
         "@/banner.txt",
         replacing(".", "\t")},
        {"a tree without the tables",
         {"--root", "@", "--banner", "@/banner.txt"},
         "cannot read @/globe/globe.cpp: No such file or directory (run globe_tables from the root "
         "of the globe's source tree, or give that root with --root)"},
        {"a source without the table",
         {"--banner", "@/banner.txt"},
         "%/progs/reference_tables.cpp: no table wt (a line \"const int32_t wt[...] = {\")",
         reference_file,
         replacing("const std::int32_t wt[100]", "const std::int32_t banner[100]")},
        {"a table line in another layout",
         {"--banner", "@/banner.txt"},
         "%/globe/globe.cpp:{line}: this line of table w is not in the form globe_tables writes: "
         "\"/*  10 */\" and 10 values, five characters wide and each followed by a comma",
         module_file,
         replacing("    /*  10 */     0,  6144,", "    /*  10 */ 0, 6144,"),
         "    /*  10 */ 0, 6144,"},
        {"a table line with a value missing",
         {"--picture", "@/picture.txt"},
         "%/progs/reference_tables.cpp:{line}: this line of table globe1t is not in the form "
         "globe_tables writes: \"/*   0 */\" and 10 values, five characters wide and each "
         "followed by a comma",
         reference_file,
         replacing("    /*   0 */     0,     0,     0,     0,   512,",
                   "    /*   0 */     0,     0,     0,   512,"),
         "    /*   0 */     0,     0,     0,   512,"},
        {"a table a line short",
         {"--picture", "@/picture.txt"},
         "%/globe/globe.cpp:{line}: table globe2 goes on here with a line of values: "
         "\"/* 190 */\" and 10 values, five characters wide and each followed by a comma",
         module_file,
         replacing("    /* 190 */    64,     0,     0,     0,     0,     0,     0,     0,     0,   "
                   "  0,\n",
                   ""),
         "    /* 180 */     0,     0,     0,   128,  2048,",
         1},
        {"a table without its end",
         {"--banner", "@/banner.txt"},
         "%/globe/globe.cpp:{line}: table w goes on here with \"    // clang-format on\"",
         module_file,
         replacing(
             "  /*  90 */     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,\n"
             "    // clang-format on",
             "  /*  90 */     0,     0,     0,     0,     0,     0,     0,     0,     0,     "
             "0,\n"),
         "  /*  90 */     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,\n",
         1},
        {"an entry the band cannot show",
         {"--picture", "@/picture.txt"},
         "%/globe/globe.cpp: globe1[4] is 66048, which lights LEDs outside the 16 rows of the "
         "band that a picture draws",
         module_file,
         replacing("     0,   512,     0,", "     0, 66048,     0,")},
        {"a fixture with other line ends",
         {"--banner", "@/banner.txt"},
         "%/tests/fixtures/banner.txt: not in the form globe_tables writes: every line ends in a "
         "single \"\\n\"",
         banner_fixture,
         replacing("\n", "\r\n")},
        {"a good banner with a bad picture",
         {"--banner", "@/switched_banner.txt", "--picture", "@/banner.txt"},
         "@/banner.txt:1:101: the line has 100 characters; the globe picture's lines have 200 "
         "(this is a banner: give it with --banner)"},
        {"a good banner with a table of the picture in another layout",
         {"--banner", "@/switched_banner.txt", "--picture", "@/picture.txt"},
         "%/progs/reference_tables.cpp:{line}: table globe2t goes on here with \"    // "
         "clang-format on\"",
         reference_file,
         replacing(
             "    /* 190 */    64,     0,     0,     0,     0,     0,     0,     0,     0,     "
             "0,\n",
             "    /* 190 */    64,     0,     0,     0,     0,     0,     0,     0,     0,     0,\n"
             "    /* 200 */     0,\n"),
         "    /* 200 */     0,"},
    };
    for (const BadInput& bad : cases) {
        const Workspace workspace(globe_tables, source_root);
        // Provides the switched_banner.txt that the last two cases name. It differs from the tree
        // in one LED, so writing it too early would show in the comparison at the end.
        workspace.switched("banner.txt", 1, 53);
        std::string message = bad.message;
        if (bad.file != nullptr) {
            // A name with "@" in front is a picture's and is turned into a path by the workspace;
            // other names are relative to the tree.
            const fs::path path = bad.file[0] == '@' ? workspace.with_folders(bad.file)
                                                     : (workspace.tree / bad.file).string();
            const std::string edited = bad.edit(read_text(path));
            write_text(path, edited);
            // The number is looked up in the edited text, since that is what the program reads: an
            // edit may add or remove lines, and some of the texts searched for exist only after
            // it.
            message = with_line(message, edited, bad.line_text, bad.lines_after);
        }
        // Covers workspace.folder, not just workspace.tree as in the other tests. It is taken
        // after the edit, so only the run itself can make a difference.
        const auto before = snapshot(workspace.folder);
        const ProgramRun run = workspace.run(bad.arguments);
        const std::string expected = "globe_tables: " + workspace.with_folders(message) + "\n";
        // Only decides whether to print the case's name: the assertions below stand on the same
        // lines for every case and would not tell which one failed. The comparison leaves out the
        // final "\n" of the expected text.
        if (run.status != 2 ||
            run.err.compare(0, expected.size() - 1, expected, 0, expected.size() - 1) != 0) {
            std::fprintf(stderr, "%s: status %d, said\n%s", bad.what, run.status, run.err.c_str());
        }
        CU_ASSERT_EQUAL(run.status, 2);
        CU_ASSERT_STRING_EQUAL(run.out.c_str(), "");
        CU_ASSERT_STRING_EQUAL(run.err.c_str(), expected.c_str());
        CU_ASSERT(snapshot(workspace.folder) == before);
    }
}

// Needs no workspace, because these runs are meant to end at their arguments; b.txt does not have
// to exist.
void test_help_and_wrong_arguments()
{
    const ProgramRun help = run_program({globe_tables, "--help"});
    CU_ASSERT_EQUAL(help.status, 0);
    // Position 0 means that the help begins with this text; what follows is left open.
    CU_ASSERT(help.out.find("usage: globe_tables [--root DIR] [--check]") == 0);
    CU_ASSERT_STRING_EQUAL(help.err.c_str(), "");

    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{}, "nothing to write: give --banner FILE, --picture FILE or both (try --help)"},
        {{"--check"}, "nothing to write: give --banner FILE, --picture FILE or both (try --help)"},
        {{"--banner"}, "--banner takes a file after it"},
        {{"--picture", ""}, "--picture takes a file after it"},
        {{"--banner", "b.txt", "--root"}, "--root takes a folder after it"},
        {{"--bogus"}, "unknown argument '--bogus' (try --help)"},
        {{"banner.txt"}, "unknown argument 'banner.txt' (try --help)"},
    };
    for (const auto& c : cases) {
        // The program's path comes first, as run_program expects, and the case's arguments follow.
        // The first case adds none, which tests a bare call.
        std::vector<std::string> argv{globe_tables};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const ProgramRun run = run_program(argv);
        CU_ASSERT_EQUAL(run.status, 2);
        CU_ASSERT_STRING_EQUAL(run.out.c_str(), "");
        CU_ASSERT_STRING_EQUAL(run.err.c_str(),
                               (std::string("globe_tables: ") + c.message + "\n").c_str());
    }
}

// A new test needs only an entry here: main works out the count from the size of the array.
const named_test tests[] = {
    {"today's pictures give today's tables and fixtures", test_todays_pictures_give_todays_tables},
    {"one changed LED changes that entry in each file and nothing else",
     test_one_changed_led_changes_that_entry_in_each_file},
    {"bad input is refused, and nothing changes", test_bad_input_is_refused_and_nothing_changes},
    {"--help, and wrong arguments", test_help_and_wrong_arguments},
};

} // namespace

int main(int argc, char** argv)
{
    // The program's own name counts as well, so two arguments make 3.
    if (argc != 3) {
        std::fputs("usage: globe_tables_test PATH_TO_GLOBE_TABLES SOURCE_ROOT\n", stderr);
        return 2;
    }
    // Both have to be set before run_suite, since the tests read them to find the program and the
    // tree.
    globe_tables = argv[1];
    source_root = argv[2];
    // The suite's result becomes the exit status. The division gives the number of tests because
    // `tests` is a real array here; with a pointer it would not.
    return run_suite("globe_tables", tests, sizeof tests / sizeof tests[0]);
}
