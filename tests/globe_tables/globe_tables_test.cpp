// SPDX-License-Identifier: MIT
//
// globe_tables: the tables generated from the pictures, in a copy of the source tree. Today's
// pictures give today's files, one changed LED changes one line of each generated file, --check,
// the table of bad pictures, files it will not write, and a closed standard output.
// Run as: globe_tables_test PATH_TO_GLOBE_TABLES SOURCE_ROOT

#include "changed_program.h"
#include "run_program.h"
#include "suite_runner.h"
#include "tree_workspace.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Set once by main: CUnit's test functions take no arguments.
std::string globe_tables; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
std::string source_root;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

const char* const matching =
    "globe_tables: the generated files match the pictures; nothing to change\n";

std::string with_crlf(const std::string& text)
{
    std::string crlf;
    for (const char c : text) {
        crlf += c == '\n' ? "\r\n" : std::string(1, c);
    }
    return crlf;
}

// A run on pictures of the same LEDs in other bytes: the values stay; only the generated files'
// first lines are written anew, once.
void check_only_first_lines_anew(const Workspace& workspace, const ProgramRun& run,
                                 const std::map<std::string, FileState>& before)
{
    for (const std::string& line : split_lines(run.out)) {
        CU_ASSERT(line.find("the lines around the values written anew") != std::string::npos ||
                  line.rfind("globe_tables: ", 0) == 0);
    }
    for (const char* file : {module_file, reference_file}) {
        const std::vector<std::string> old_lines = split_lines(before.at(file).text);
        std::vector<std::string> now = split_lines(read_text(workspace.tree / file));
        CU_ASSERT(std::equal(old_lines.begin() + 1, old_lines.end(), now.begin() + 1, now.end()));
    }
}

// Runs with the pictures in `form`, given from outside or edited in the tree: a --check, a run
// and a --check again.
void check_pictures_in_form(const std::function<std::string(const std::string&)>& form,
                            bool in_tree)
{
    const Workspace workspace(globe_tables, source_root);
    const fs::path folder = in_tree ? workspace.tree / "globe/pictures" : workspace.pictures;
    for (const char* picture : {"banner.txt", in_tree ? "globe.txt" : "picture.txt"}) {
        write_text(folder / picture, form(read_text(folder / picture)));
    }
    const auto before = snapshot(workspace.tree);
    // A value after '=' or as the next argument alike.
    const std::vector<std::string> given{"--banner=@/banner.txt", "--picture", "@/picture.txt"};
    // The digest in the first lines is of the tree's pictures as they are: a picture saved in
    // another form is another picture to it, of the same LEDs.
    const bool other_bytes = in_tree && form("#\n") != "#\n";
    for (const bool check : {true, false, true}) {
        std::vector<std::string> arguments = in_tree ? std::vector<std::string>{} : given;
        if (check) {
            arguments.insert(arguments.begin(), "--check");
        }
        const ProgramRun run = workspace.run(arguments);
        CU_ASSERT_STRING_EQUAL(run.err.c_str(), "");
        if (!other_bytes) {
            CU_ASSERT_EQUAL(run.status, 0);
            CU_ASSERT_STRING_EQUAL(run.out.c_str(), matching);
            CU_ASSERT(snapshot(workspace.tree) == before);
            continue;
        }
        check_only_first_lines_anew(workspace, run, before);
    }
    if (other_bytes) {
        const ProgramRun again = workspace.run({"--check"});
        CU_ASSERT_EQUAL(again.status, 0);
        CU_ASSERT_STRING_EQUAL(again.out.c_str(), matching);
    }
}

void test_todays_pictures_give_todays_files()
{
    // The pictures as show_globe draws them, and as an editor may save them: given from outside,
    // or edited in the tree.
    const std::function<std::string(const std::string&)> forms[] = {
        [](const std::string& text) { return text; }, with_crlf,
        [](const std::string& text) { return text.substr(0, text.size() - 1); }, // no last end
    };
    for (const auto& form : forms) {
        for (const bool in_tree : {false, true}) {
            check_pictures_in_form(form, in_tree);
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
    CU_ASSERT_EQUAL_FATAL(old_lines.size(), new_lines.size());
    for (std::size_t i = 0; i < old_lines.size(); ++i) {
        if (old_lines[i] != new_lines[i]) {
            changed[i] = new_lines[i];
        }
    }
    return changed;
}

// The table a line of a generated file belongs to: the name in the last "NAME[" declaration
// above it.
std::string table_of_line(const std::string& text, std::size_t index)
{
    const std::vector<std::string> lines = split_lines(text);
    for (std::size_t i = index + 1; i-- > 0;) {
        const std::string::size_type bracket = lines[i].find('[');
        if (lines[i].compare(0, 6, "const ") == 0 && bracket != std::string::npos) {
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
    while (in >> value >> comma && comma == ',') {
        values.push_back(value);
    }
    return values;
}

struct OneLed {
    const char* option;
    const char* picture; // in the workspace's pictures folder
    const char* tree_picture;
    std::size_t row;
    std::size_t column;
    const char* table;
    const char* reference;
    int bit;
};

// Checks that exactly entry `column` of `table` changed in the generated file, by the given bit
// and nothing else, on one line, and returns it as "table[column] old -> new".
std::string check_one_entry_changed(const std::string& before, const std::string& after,
                                    const OneLed& led, const char* table)
{
    std::map<std::size_t, std::string> changed = changed_lines(before, after);
    // The first line records the pictures' digest, which any change of a picture changes.
    CU_ASSERT_EQUAL(changed.count(0), 1);
    changed.erase(0);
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
    CU_ASSERT_EQUAL_FATAL(old_values.size(), new_values.size());
    const std::size_t entry = led.column % 10;
    CU_ASSERT_FATAL(entry < old_values.size());
    for (std::size_t i = 0; i < old_values.size(); ++i) {
        CU_ASSERT_EQUAL(new_values[i],
                        i == entry ? old_values[i] ^ (1L << led.bit) : old_values[i]);
    }
    return std::string(table) + "[" + std::to_string(led.column) + "] " +
           std::to_string(old_values[entry]) + " -> " + std::to_string(new_values[entry]);
}

void test_one_changed_led_changes_one_line_of_each_generated_file()
{
    const OneLed cases[] = {
        {"--banner", "banner.txt", banner_picture, 1, 53, "w", "wt", 1},   // top of the 2nd L
        {"--banner", "banner.txt", banner_picture, 15, 99, "w", "wt", 15}, // the last corner
        {"--picture", "picture.txt", globe_picture, 0, 0, "globe1", "globe1t", 0},
        {"--picture", "picture.txt", globe_picture, 15, 149, "globe1", "globe1t", 15},
        {"--picture", "picture.txt", globe_picture, 19, 149, "globe2", "globe2t", 3},
        {"--picture", "picture.txt", globe_picture, 31, 199, "globe2", "globe2t", 15},
    };
    for (const OneLed& led : cases) {
        // The picture given from outside, which then becomes the tree's; or the tree's picture
        // edited, and the files generated from it.
        for (const bool given : {true, false}) {
            const Workspace workspace(globe_tables, source_root);
            const std::string picture = workspace.switched(led.picture, led.row, led.column);
            if (!given) {
                write_text(workspace.tree / led.tree_picture, read_text(picture));
            }
            const auto before = snapshot(workspace.tree);
            const std::vector<std::string> arguments =
                given ? std::vector<std::string>{led.option, picture} : std::vector<std::string>{};
            std::vector<std::string> check_arguments = arguments;
            check_arguments.insert(check_arguments.begin(), "--check");

            const ProgramRun check = workspace.run(check_arguments);
            CU_ASSERT_EQUAL(check.status, 1);
            CU_ASSERT(snapshot(workspace.tree) == before);

            const ProgramRun run = workspace.run(arguments);
            CU_ASSERT_EQUAL(run.status, 0);
            CU_ASSERT_STRING_EQUAL(run.err.c_str(), "");
            const auto after = snapshot(workspace.tree);
            CU_ASSERT_EQUAL_FATAL(after.size(), before.size()); // no file left behind
            const std::string module_change = check_one_entry_changed(
                before.at(module_file).text, after.at(module_file).text, led, led.table);
            const std::string reference_change = check_one_entry_changed(
                before.at(reference_file).text, after.at(reference_file).text, led, led.reference);
            CU_ASSERT_EQUAL(read_text(workspace.tree / led.tree_picture), read_text(picture));
            for (const char* file : tree_files) {
                CU_ASSERT_EQUAL(after.at(file).mode, before.at(file).mode);
                if (file != module_file && file != reference_file &&
                    (file != led.tree_picture || !given)) {
                    CU_ASSERT(after.at(file).text == before.at(file).text);
                }
            }

            const std::string tree = workspace.tree.string() + "/";
            std::ostringstream listed;
            listed << tree << module_file << ": " << module_change << "\n"
                   << tree << reference_file << ": " << reference_change << "\n";
            int entries = 2;
            if (given) {
                const std::string old_led =
                    split_lines(before.at(led.tree_picture).text)[led.row].substr(led.column, 1);
                listed << tree << led.tree_picture << ": row " << led.row << ", column "
                       << led.column << ": " << old_led << " -> " << (old_led == "#" ? "." : "#")
                       << "\n";
                ++entries;
            }
            const std::string count = std::to_string(entries);
            CU_ASSERT_STRING_EQUAL(
                run.out.c_str(),
                (listed.str() + "globe_tables: changed " + count + " entries\n").c_str());
            CU_ASSERT_STRING_EQUAL(check.out.c_str(),
                                   (listed.str() + "globe_tables: " + count +
                                    " entries differ from the pictures; nothing changed\n")
                                       .c_str());

            // Written, the tree matches the picture.
            CU_ASSERT_EQUAL(workspace.run(check_arguments).status, 0);
            CU_ASSERT_EQUAL(workspace.run({"--check"}).status, 0);
        }
    }
}

// The byte an escape of the bad pictures' table stands for, `at` just after its backslash and
// moved past it; nothing for an escape the table does not know.
std::optional<char> escaped(const std::string& field, std::size_t& at)
{
    const std::map<char, char> simple{{'n', '\n'}, {'r', '\r'}, {'t', '\t'}, {'\\', '\\'}};
    if (at < field.size() && simple.count(field[at]) == 1) {
        return simple.at(field[at++]);
    }
    if (at + 3 <= field.size() && field[at] == 'x' && std::isxdigit(field[at + 1]) != 0 &&
        std::isxdigit(field[at + 2]) != 0) {
        at += 3;
        return static_cast<char>(std::stoi(field.substr(at - 2, 2), nullptr, 16));
    }
    return std::nullopt;
}

// The N of a repeat's "*N", `at` on its "*" and moved past it; nothing if no number follows.
std::optional<unsigned long> repeat_count(const std::string& field, std::size_t& at)
{
    if (at + 1 >= field.size() || field[at] != '*') {
        return std::nullopt;
    }
    const std::size_t end = std::min(field.find_first_not_of("0123456789", at + 1), field.size());
    const std::size_t digits = end - at - 1;
    if (digits == 0 || digits > 6) {
        return std::nullopt;
    }
    const unsigned long times = std::stoul(field.substr(at + 1, digits));
    at = end;
    return times;
}

// The bytes an INPUT field of the bad pictures' table stands for: escapes and {TEXT}*N repeats,
// as the table's header says. `at` moves past what is read, up to the "}" that ends a repeat's
// TEXT when `inside`; nothing on a malformed field.
std::optional<std::string> expanded(const std::string& field, std::size_t& at, bool inside)
{
    std::string bytes;
    while (at < field.size()) {
        const char c = field[at++];
        if (c == '}' && inside) {
            return bytes;
        }
        if (c == '{') {
            const std::optional<std::string> text = expanded(field, at, true);
            const std::optional<unsigned long> times = repeat_count(field, at);
            if (!text || !times) {
                return std::nullopt;
            }
            for (unsigned long i = 0; i < *times; ++i) {
                bytes += *text;
            }
        } else if (c == '\\') {
            const std::optional<char> byte = escaped(field, at);
            if (!byte) {
                return std::nullopt;
            }
            bytes += *byte;
        } else if (c == '}') {
            return std::nullopt;
        } else {
            bytes += c;
        }
    }
    if (inside) {
        return std::nullopt; // a repeat without its "}"
    }
    return bytes;
}

void test_every_bad_picture_of_the_shared_table_is_refused_with_its_reason()
{
    const Workspace workspace(globe_tables, source_root);
    const auto before = snapshot(workspace.tree);
    std::istringstream table(read_text(fs::path(source_root) / "tests/fixtures/bad_pictures.tsv"));
    int cases = 0;
    int number = 0;
    for (std::string line; std::getline(table, line);) {
        ++number;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::string::size_type first = line.find('\t');
        const std::string::size_type second = line.find('\t', first + 1);
        const std::string shape = line.substr(0, first);
        const bool fields = first != std::string::npos && second != std::string::npos &&
                            line.find('\t', second + 1) == std::string::npos &&
                            (shape == "banner" || shape == "picture");
        std::size_t at = 0;
        const std::optional<std::string> input =
            fields ? expanded(line.substr(first + 1, second - first - 1), at, false) : std::nullopt;
        if (!input) {
            std::fprintf(stderr, "bad_pictures.tsv:%d is no case\n", number);
            CU_FAIL("a line of the table is no case");
            continue;
        }
        ++cases;
        const fs::path file = workspace.pictures / ("case-" + std::to_string(number) + ".txt");
        write_text(file, *input);
        const ProgramRun run = workspace.run({"--" + shape, file.string()});
        const std::string expected =
            "globe_tables: " + file.string() + ":" + line.substr(second + 1) + "\n";
        if (run.status != 2 || run.err != expected) {
            std::fprintf(stderr, "bad_pictures.tsv:%d: status %d, said\n%s", number, run.status,
                         run.err.c_str());
        }
        CU_ASSERT_EQUAL(run.status, 2);
        CU_ASSERT_STRING_EQUAL(run.out.c_str(), "");
        CU_ASSERT_STRING_EQUAL(run.err.c_str(), expected.c_str());
    }
    CU_ASSERT(cases > 0);
    CU_ASSERT(snapshot(workspace.tree) == before);
}

using Edit = std::function<std::string(const std::string&)>;

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::string::size_type at = text.find(from);
    if (at == std::string::npos) {
        std::fprintf(stderr, "the test's edit finds no \"%s\"\n", from.c_str());
        return text;
    }
    return text.replace(at, from.size(), to);
}

void test_bad_input_is_refused_and_nothing_changes()
{
    const struct {
        const char* what;
        std::vector<std::string> arguments; // "@" stands for the pictures folder
        const char* message;                // all of standard error, "%" standing for the tree
        const char* file = nullptr;         // a file of the tree
        Edit edit = nullptr;                // made to that file before the run
    } cases[] = {
        {"a missing picture",
         {"--banner", "@/missing.txt"},
         "cannot read @/missing.txt: No such file or directory"},
        {"a tree without the pictures",
         {"--root", "@"},
         "cannot read @/globe/pictures/banner.txt: No such file or directory (run globe_tables "
         "from the root of the globe's source tree, or give that root with --root)"},
        {"a picture of the tree too large, which is no sign of another tree",
         {},
         "cannot read %/globe/pictures/globe.txt: it has 65537 bytes, more than the 65536 it "
         "may have",
         globe_picture,
         [](const std::string&) { return std::string(65537, '.'); }},
        {"a bad picture in the tree",
         {},
         "%/globe/pictures/globe.txt:3:5: 'o' is not an LED: '#' draws a lit one and '.' an "
         "unlit one",
         globe_picture,
         [](const std::string& text) { return text.substr(0, 406) + "o" + text.substr(407); }},
        {"a person's file in place of a generated one",
         {},
         "%/globe/globe_data.inc:1: its first line does not say that globe_tables generated it, "
         "and globe_tables writes only the files it generates: restore it (git checkout -- "
         "globe/globe_data.inc)",
         module_file,
         [](const std::string& text) { return "// SPDX-License-Identifier: MIT\n" + text; }},
        {"the generated line taken away, given a picture",
         {"--picture", "@/switched_banner.txt"},
         "@/switched_banner.txt:1:101: the line has 100 characters; the globe picture's lines "
         "have 200 (this is a banner: give it with --banner)"},
        {"a generated file without its first line, checked",
         {"--check"},
         "%/progs/reference_data.inc:1: its first line does not say that globe_tables generated "
         "it, and globe_tables writes only the files it generates: restore it (git checkout -- "
         "progs/reference_data.inc)",
         reference_file,
         [](const std::string& text) { return text.substr(text.find('\n') + 1); }},
    };
    for (const auto& bad : cases) {
        const Workspace workspace(globe_tables, source_root);
        workspace.switched("banner.txt", 1, 53);
        if (bad.file != nullptr) {
            const fs::path path = workspace.tree / bad.file;
            write_text(path, bad.edit(read_text(path)));
        }
        const auto before = snapshot(workspace.folder);
        const ProgramRun run = workspace.run(bad.arguments);
        const std::string expected = "globe_tables: " + workspace.with_folders(bad.message) + "\n";
        if (run.status != 2 || run.err != expected) {
            std::fprintf(stderr, "%s: status %d, said\n%s", bad.what, run.status, run.err.c_str());
        }
        CU_ASSERT_EQUAL(run.status, 2);
        CU_ASSERT_STRING_EQUAL(run.out.c_str(), "");
        CU_ASSERT_STRING_EQUAL(run.err.c_str(), expected.c_str());
        CU_ASSERT(snapshot(workspace.folder) == before);
    }
}

// The text with entry `entry` of the value line that starts "/* FIRST */" (the first such line
// after `table`'s declaration) made one larger; `listed` gets the line globe_tables lists for it.
std::string with_entry_bumped(const std::string& text, const std::string& path, const char* table,
                              int first, int entry, std::string& listed)
{
    char index[16];
    std::snprintf(index, sizeof index, "/* %3d */", first);
    const std::string::size_type line = text.find(index, text.find(std::string(table) + "["));
    std::string::size_type at = line + std::string(index).size();
    for (int i = 0; i < entry; ++i) {
        at = text.find(',', at) + 1;
    }
    const std::string::size_type end = text.find(',', at);
    const long old_value = std::stol(text.substr(at, end - at));
    char bumped[32];
    std::snprintf(bumped, sizeof bumped, " %5ld", old_value + 1);
    listed = path + ": " + table + "[" + std::to_string(first + entry) + "] " +
             std::to_string(old_value + 1) + " -> " + std::to_string(old_value) + "\n";
    return text.substr(0, at) + bumped + text.substr(end);
}

void test_a_hand_edited_generated_file_is_reported_and_written_anew()
{
    // A value changed by hand is an entry that differs; anything else edited makes the file
    // differ as a whole: a second, hidden definition of a table, a macro, a changed layout.
    const std::string hidden_table = "#define w hidden\nconst int32_t w[banner_columns] = {1};\n";
    const std::string whole = ": not as globe_tables writes it (edited by hand?): written whole\n";
    using Listing =
        std::function<std::string(const std::string&, const std::string&, std::string&)>;
    const struct {
        const char* what;
        const char* file;
        Listing edit; // (text, path, listed) -> edited text
    } cases[] = {
        {"a value", module_file,
         [](const std::string& text, const std::string& path, std::string& listed) {
             return with_entry_bumped(text, path, "w", 10, 1, listed);
         }},
        {"a value of the reference copy", reference_file,
         [](const std::string& text, const std::string& path, std::string& listed) {
             return with_entry_bumped(text, path, "globe1t", 0, 4, listed);
         }},
        {"a second definition under a macro", module_file,
         [&](const std::string& text, const std::string& path, std::string& listed) {
             listed = path + whole;
             return text + hidden_table;
         }},
        {"another layout", reference_file,
         [&](const std::string& text, const std::string& path, std::string& listed) {
             listed = path + whole;
             return replaced(text, "    /*  10 */ ", "    /* 10 */  ");
         }},
        {"an old first line", module_file,
         [](const std::string& text, const std::string& path, std::string& listed) {
             listed = path + ": the lines around the values written anew\n";
             return replaced(text, "; edit the pictures, not this file.", ".");
         }},
    };
    for (const auto& c : cases) {
        const Workspace workspace(globe_tables, source_root);
        const fs::path path = workspace.tree / c.file;
        const std::string original = read_text(path);
        std::string listed;
        write_text(path, c.edit(original, path.string(), listed));

        const auto before = snapshot(workspace.tree);
        const ProgramRun check = workspace.run({"--check"});
        CU_ASSERT_EQUAL(check.status, 1);
        CU_ASSERT_STRING_EQUAL(
            check.out.c_str(),
            (listed + "globe_tables: 1 entries differ from the pictures; nothing changed\n")
                .c_str());
        CU_ASSERT(snapshot(workspace.tree) == before);

        const ProgramRun run = workspace.run({});
        CU_ASSERT_EQUAL(run.status, 0);
        CU_ASSERT_STRING_EQUAL(run.out.c_str(),
                               (listed + "globe_tables: changed 1 entries\n").c_str());
        CU_ASSERT(read_text(path) == original);
        if (check.status != 1 || run.status != 0) {
            std::fprintf(stderr, "%s: said\n%s%s", c.what, check.out.c_str(), run.err.c_str());
        }
    }
}

// Runs globe_tables with its standard output closed.
ProgramRun run_with_output_closed(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" >&-", globe_tables};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_program(argv);
}

void test_a_closed_standard_output_is_a_report_lost()
{
    const Workspace workspace(globe_tables, source_root);
    const std::string banner = workspace.switched("banner.txt", 1, 53);
    const auto before = snapshot(workspace.tree);
    const std::string tree = workspace.tree.string();
    const struct {
        std::vector<std::string> arguments;
        const char* said;
    } cases[] = {
        {{"--root", tree, "--banner", banner},
         "globe_tables: cannot write the list of changes: standard output is closed\n"
         "globe_tables: no file was changed\n"},
        {{"--root", tree, "--check", "--banner", banner},
         "globe_tables: cannot write the report: standard output is closed\n"},
        {{"--root", tree}, "globe_tables: cannot write the report: standard output is closed\n"},
        {{"--help"}, "globe_tables: cannot write the usage: standard output is closed\n"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = run_with_output_closed(c.arguments);
        CU_ASSERT_EQUAL(run.status, 2);
        CU_ASSERT_STRING_EQUAL(run.err.c_str(), c.said);
        // Nothing in the tree changed: no file of it took descriptor 1 and got the report.
        CU_ASSERT(snapshot(workspace.tree) == before);
    }
}

void test_help_and_wrong_arguments()
{
    const ProgramRun help = run_program({globe_tables, "--help"});
    CU_ASSERT_EQUAL(help.status, 0);
    CU_ASSERT(help.out.find("usage: globe_tables [--root DIR] [--check]") == 0);
    CU_ASSERT_STRING_EQUAL(help.err.c_str(), "");

    const ProgramRun version = run_program({globe_tables, "--version"});
    CU_ASSERT_EQUAL(version.status, 0);
    CU_ASSERT(version.out.find("globe_tables (LED globe display module) ") == 0);

    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"--banner"}, "--banner takes a file after it"},
        {{"--picture", ""}, "--picture takes a file after it"},
        {{"--banner", "b.txt", "--root"}, "--root takes a folder after it"},
        {{"--bogus"}, "unknown option '--bogus' (try --help)"},
        {{"--check=yes"}, "--check takes no value"},
        {{"banner.txt"}, "unexpected argument 'banner.txt' (try --help)"},
        {{"--check", "--", "--banner", "b.txt"}, "unexpected argument '--banner' (try --help)"},
        {{"--root=", "."}, "--root takes a folder after it"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{globe_tables};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const ProgramRun run = run_program(argv);
        CU_ASSERT_EQUAL(run.status, 2);
        CU_ASSERT_STRING_EQUAL(run.out.c_str(), "");
        CU_ASSERT_STRING_EQUAL(run.err.c_str(),
                               (std::string("globe_tables: ") + c.message + "\n").c_str());
    }
}

const named_test tests[] = {
    {"today's pictures give today's generated files", test_todays_pictures_give_todays_files},
    {"one changed LED changes one line of each generated file",
     test_one_changed_led_changes_one_line_of_each_generated_file},
    {"every bad picture of the shared table is refused with its reason",
     test_every_bad_picture_of_the_shared_table_is_refused_with_its_reason},
    {"bad input and files it does not own are refused, and nothing changes",
     test_bad_input_is_refused_and_nothing_changes},
    {"a hand-edited generated file is reported, and written anew",
     test_a_hand_edited_generated_file_is_reported_and_written_anew},
    {"a closed standard output is a report lost: nothing changes",
     test_a_closed_standard_output_is_a_report_lost},
    {"--help, and wrong arguments", test_help_and_wrong_arguments},
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: globe_tables_test PATH_TO_GLOBE_TABLES SOURCE_ROOT\n", stderr);
        return 2;
    }
    globe_tables = argv[1];
    source_root = argv[2];
    return run_suite("globe_tables", tests, sizeof tests / sizeof tests[0]);
}
