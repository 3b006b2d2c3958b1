// SPDX-License-Identifier: MIT
//
// globe_tables: writes pictures of the display back into its tables, so that people draw and the
// program writes the numbers. A picture is what `show_globe --ascii --view banner` (or
// `--view picture`) draws; its columns become the column values of the module's table, of
// test_globe's reference copy, and the fixture that show_globe's drawings are compared with.
// Everything is read and checked before anything is written.

#include "file_replacement.h"
#include "picture_file.h"
#include "table_source.h"

#include "globe.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// Rows of a picture that one pair of tables holds.
struct Layer {
    int first_row;         // the row that bit 0 lights
    const char* table;     // the module's, in module_source
    const char* reference; // test_globe's copy, in reference_source
};

struct PictureKind {
    const char* option;
    PictureShape shape;
    const char* fixture;
    Layer layers[2];
    int layer_count;
};

// What globe_tables reads, at most: a picture is a few dozen lines of a few hundred characters, a
// table source some kilobytes.
const std::size_t picture_limit = std::size_t{64} << 10;
const std::size_t source_limit = std::size_t{1} << 20;

// Beside the tables, in the tree's root: the lock that lets one run at a time work on the tree,
// and the journal a run that is replacing files keeps until it is done. Both are ignored by git.
const char* const lock_file = ".globe_tables.lock";
const char* const journal_file = ".globe_tables.journal";
const int lock_wait_ms = 3000;

const char* const module_source = "globe/globe.cpp";
const char* const reference_source = "progs/reference_tables.cpp";

const PictureKind kinds[] = {
    {"--banner",
     {"banner", band_rows, banner_columns},
     "tests/fixtures/banner.txt",
     {{0, "w", "wt"}, {}},
     1},
    {"--picture",
     {"globe picture", 2 * band_rows, globe_columns},
     "tests/fixtures/globe_picture.txt",
     {{0, "globe1", "globe1t"}, {band_rows, "globe2", "globe2t"}},
     2},
};
const std::size_t kind_count = sizeof kinds / sizeof kinds[0];

void show_usage()
{
    std::puts(
        "usage: globe_tables [--root DIR] [--check] [--banner FILE] [--picture FILE]\n"
        "Writes pictures of the display, drawn as `show_globe --ascii --view banner` and\n"
        "`--view picture` draw them, back into the tables: the banner into w (globe/globe.cpp),\n"
        "wt (progs/reference_tables.cpp) and tests/fixtures/banner.txt; the globe picture into\n"
        "globe1 and globe2, globe1t and globe2t, and tests/fixtures/globe_picture.txt. Only the\n"
        "values that differ change, and each is listed with its old and new value.\n"
        "\n"
        "  --banner FILE   the banner: 16 lines of 100 characters, '#' lit and '.' unlit\n"
        "  --picture FILE  the globe picture: 32 lines of 200; rows 0 to 15 are globe1,\n"
        "                  rows 16 to 31 globe2\n"
        "  --root DIR      the source tree to write into (by default the current folder)\n"
        "  --check         change nothing: exit 0 if the tables and fixtures match the\n"
        "                  pictures, 1 if not, listing the entries that differ\n"
        "  --help          show this text\n"
        "\n"
        "Exit status: 0 done (with --check: the tables match), 1 with --check: entries differ,\n"
        "2 bad input or a failure, and then no file was changed, 3 the files were changed but\n"
        "a later step failed (both said on standard error).\n"
        "\n"
        "One run at a time works on a tree; another waits a few seconds for it. Either every\n"
        "file a run changes is new, or every one is old, even after a crash: the next run,\n"
        "--check too, first finishes the change a stopped run had begun.");
}

struct Options {
    std::string root = ".";
    bool check = false;
    std::string pictures[kind_count]; // by kind; empty when not given
};

// A file of the source tree, read once and changed in memory until everything is checked.
struct TreeFile {
    std::string path; // as given
    std::string name; // as messages show it

    std::string text;                  // as read
    std::optional<TableSource> tables; // a source file's
    std::string new_text;              // a fixture's, once worked out
};

class Conversion {
  public:
    explicit Conversion(const Options& options) : options_(options) {}

    // Reads and checks every input and works out the new tables and fixtures; false, with the
    // problem reported, if any input is wrong.
    bool prepare();

    // The entries that differ, "PATH: NAME[INDEX] OLD -> NEW" and "PATH: row R, column C: # -> .".
    const std::vector<std::string>& changes() const
    {
        return changes_;
    }

    // Replaces the changed files, all or none: 0 when they are new, status_unchanged when none
    // is, status_changed_but when they are new but something after failed; problems reported.
    int write();

    // The files of the tree that a run may replace.
    std::vector<std::string> files() const;

    // A path of the tree, as given with --root.
    std::string in_tree(const char* relative) const;

  private:
    bool read_tree_file(const char* relative, TreeFile& file) const;
    bool convert_layer(const Picture& picture, int columns, int first_row, const char* table,
                       TreeFile& file);
    bool convert_fixture(const Picture& picture, const PictureKind& kind);

    const Options& options_;
    TreeFile module_;
    TreeFile reference_;
    std::vector<TreeFile> fixtures_;
    std::vector<std::string> changes_;
};

// Exit statuses besides 0 (done, or --check found the tables match) and 1 (--check found
// entries that differ).
const int status_unchanged = 2;   // bad input or a failure: no file was changed
const int status_changed_but = 3; // the files were changed, but a later step failed

bool fail(const std::string& problem)
{
    std::fprintf(stderr, "globe_tables: %s\n", problem.c_str());
    return false;
}

std::string Conversion::in_tree(const char* relative) const
{
    if (options_.root == ".") {
        return relative;
    }
    const bool slash = !options_.root.empty() && options_.root.back() == '/';
    return options_.root + (slash ? "" : "/") + relative;
}

std::vector<std::string> Conversion::files() const
{
    std::vector<std::string> files{in_tree(module_source), in_tree(reference_source)};
    for (const PictureKind& kind : kinds) {
        files.push_back(in_tree(kind.fixture));
    }
    return files;
}

bool Conversion::read_tree_file(const char* relative, TreeFile& file) const
{
    file.path = in_tree(relative);
    file.name = shown_path(file.path);
    std::string problem;
    if (!read_bounded_file(file.path, source_limit, file.text, problem)) {
        return fail(problem + " (run globe_tables from the root of the globe's source tree, " +
                    "or give that root with --root)");
    }
    return true;
}

bool read_picture(const std::string& path, const PictureKind& kind, Picture& picture)
{
    std::string text;
    std::string problem;
    if (!read_bounded_file(path, picture_limit, text, problem)) {
        return fail(problem);
    }
    if (parse_picture(text, kind.shape, picture, problem)) {
        return true;
    }
    std::string hint;
    for (const PictureKind& other : kinds) {
        Picture ignored;
        std::string unused;
        if (&other != &kind && parse_picture(text, other.shape, ignored, unused)) {
            hint = std::string(" (this is a ") + other.shape.name + ": give it with " +
                   other.option + ")";
        }
    }
    return fail(shown_path(path) + ":" + problem + hint);
}

bool Conversion::convert_layer(const Picture& picture, int columns, int first_row,
                               const char* table, TreeFile& file)
{
    std::vector<std::int32_t> values;
    std::string problem;
    if (!file.tables->read(table, static_cast<std::size_t>(columns), values, problem)) {
        return fail(file.name + ":" + problem);
    }
    std::vector<std::int32_t> drawn(values.size(), 0);
    for (std::size_t column = 0; column < values.size(); ++column) {
        if (values[column] < 0 || values[column] >> band_rows != 0) {
            return fail(file.name + ": " + table + "[" + std::to_string(column) + "] is " +
                        std::to_string(values[column]) +
                        ", which lights LEDs outside the 16 rows of the band that a picture " +
                        "draws");
        }
        for (int row = 0; row < band_rows; ++row) {
            if (picture[static_cast<std::size_t>(first_row) + static_cast<std::size_t>(row)]
                       [column] == '#') {
                drawn[column] |= std::int32_t{1} << row;
            }
        }
        if (drawn[column] != values[column]) {
            changes_.push_back(file.name + ": " + table + "[" + std::to_string(column) + "] " +
                               std::to_string(values[column]) + " -> " +
                               std::to_string(drawn[column]));
        }
    }
    file.tables->write(table, drawn);
    return true;
}

bool Conversion::convert_fixture(const Picture& picture, const PictureKind& kind)
{
    fixtures_.emplace_back();
    TreeFile& file = fixtures_.back();
    if (!read_tree_file(kind.fixture, file)) {
        return false;
    }
    Picture old;
    std::string problem;
    if (!parse_picture(file.text, kind.shape, old, problem)) {
        return fail(file.name + ":" + problem);
    }
    if (picture_text(old) != file.text) {
        return fail(file.name + ": not in the form globe_tables writes: every line ends in a " +
                    "single \"\\n\"");
    }
    for (std::size_t row = 0; row < picture.size(); ++row) {
        for (std::size_t column = 0; column < picture[row].size(); ++column) {
            if (old[row][column] != picture[row][column]) {
                changes_.push_back(file.name + ": row " + std::to_string(row) + ", column " +
                                   std::to_string(column) + ": " + old[row][column] + " -> " +
                                   picture[row][column]);
            }
        }
    }
    file.new_text = picture_text(picture);
    return true;
}

bool Conversion::prepare()
{
    Picture pictures[kind_count];
    for (std::size_t k = 0; k < kind_count; ++k) {
        if (!options_.pictures[k].empty() &&
            !read_picture(options_.pictures[k], kinds[k], pictures[k])) {
            return false;
        }
    }
    if (!read_tree_file(module_source, module_) || !read_tree_file(reference_source, reference_)) {
        return false;
    }
    module_.tables = TableSource(module_.text);
    reference_.tables = TableSource(reference_.text);
    for (std::size_t k = 0; k < kind_count; ++k) {
        if (options_.pictures[k].empty()) {
            continue;
        }
        const PictureKind& kind = kinds[k];
        for (int l = 0; l < kind.layer_count; ++l) {
            const Layer& layer = kind.layers[l];
            if (!convert_layer(pictures[k], kind.shape.columns, layer.first_row, layer.table,
                               module_) ||
                !convert_layer(pictures[k], kind.shape.columns, layer.first_row, layer.reference,
                               reference_)) {
                return false;
            }
        }
        if (!convert_fixture(pictures[k], kind)) {
            return false;
        }
    }
    return true;
}

int Conversion::write()
{
    FileReplacement replacement(in_tree(journal_file));
    std::string problem;
    bool staged = true;
    const auto stage = [&](const TreeFile& file, const std::string& text) {
        if (staged && text != file.text) {
            staged = replacement.stage(file.path, file.text, text, problem);
        }
    };
    stage(module_, module_.tables->text());
    stage(reference_, reference_.tables->text());
    for (const TreeFile& fixture : fixtures_) {
        stage(fixture, fixture.new_text);
    }
    if (!staged) {
        fail(problem + "; no file was changed");
        return status_unchanged;
    }
    switch (replacement.commit(problem)) {
    case FileReplacement::Outcome::replaced:
        return 0;
    case FileReplacement::Outcome::unchanged:
        fail(problem + "; no file was changed");
        return status_unchanged;
    case FileReplacement::Outcome::replaced_unsure:
        break;
    }
    fail(problem);
    return status_changed_but;
}

bool parse_options(int argc, char** argv, Options& options, bool& help)
{
    bool any_picture = false;
    std::vector<std::string> given;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool has_value = i + 1 < argc && argv[i + 1][0] != '\0';
        std::string* value = nullptr;
        if (argument == "--help") {
            help = true;
            return true;
        }
        if (std::find(given.begin(), given.end(), argument) != given.end()) {
            return fail(shown_path(argument) + " is given twice; give each option once");
        }
        given.push_back(argument);
        if (argument == "--check") {
            options.check = true;
            continue;
        }
        if (argument == "--root") {
            value = &options.root;
        }
        for (std::size_t k = 0; k < kind_count; ++k) {
            if (argument == kinds[k].option) {
                value = &options.pictures[k];
                any_picture = true;
            }
        }
        if (value == nullptr) {
            return fail("unknown argument '" + shown_path(argument) + "' (try --help)");
        }
        if (!has_value) {
            return fail(argument + (value == &options.root ? " takes a folder" : " takes a file") +
                        " after it");
        }
        *value = argv[++i];
    }
    if (!any_picture) {
        return fail("nothing to write: give --banner FILE, --picture FILE or both (try --help)");
    }
    return true;
}

// Standard output is flushed and checked, so that a report that could not be written is never
// taken for one that was.
bool flushed(const char* what)
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "globe_tables: cannot write %s: %s\n", what, std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    bool help = false;
    if (!parse_options(argc, argv, options, help)) {
        return status_unchanged;
    }
    if (help) {
        show_usage();
        return flushed("the usage") ? 0 : status_unchanged;
    }

    // One run at a time on a tree, from the first read to the last rename; and first of all,
    // what a stopped run left is finished or cleared away.
    Conversion conversion(options);
    TreeLock lock;
    std::string problem;
    if (!lock.acquire(conversion.in_tree(lock_file), lock_wait_ms, options.check, problem)) {
        fail(problem);
        return status_unchanged;
    }
    std::string recovered;
    const bool recovery_done =
        FileReplacement::recover(conversion.in_tree(journal_file), conversion.files(), recovered);
    if (!recovered.empty()) {
        fail(recovered);
    }
    if (!recovery_done) {
        return status_unchanged;
    }

    if (!conversion.prepare()) {
        return status_unchanged;
    }
    // The list of changes is out before any file changes: if it cannot be written, none does.
    const std::vector<std::string>& changes = conversion.changes();
    for (const std::string& change : changes) {
        std::puts(change.c_str());
    }
    if (changes.empty()) {
        std::puts("globe_tables: the tables and fixtures match the pictures; nothing to change");
    } else if (options.check) {
        std::printf("globe_tables: %zu entries differ from the pictures; nothing changed\n",
                    changes.size());
    }
    if (!flushed(options.check || changes.empty() ? "the report" : "the list of changes")) {
        if (!options.check && !changes.empty()) {
            std::fputs("globe_tables: no file was changed\n", stderr);
        }
        return status_unchanged;
    }
    if (options.check || changes.empty()) {
        return options.check && !changes.empty() ? 1 : 0;
    }

    const int status = conversion.write();
    if (status != 0 && status != status_changed_but) {
        return status;
    }
    std::printf("globe_tables: changed %zu entries\n", changes.size());
    if (!flushed("the report's last line")) {
        std::fputs("globe_tables: the files were changed all the same\n", stderr);
        return status_changed_but;
    }
    return status;
}
