// SPDX-License-Identifier: MIT
//
// globe_tables: writes pictures of the display back into its tables, so that people draw and the
// program writes the numbers. A picture is what `show_globe --ascii --view banner` (or
// `--view picture`) draws; its columns become the column values of the module's table, of
// test_globe's reference copy, and the fixture that show_globe's drawings are compared with.
// Everything is read and checked before anything is written.

#include "file_io.h"
#include "file_replacement.h"
#include "picture_file.h"
#include "source_tree.h"
#include "table_source.h"
#include "tree_lock.h"

#include "globe.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <pwd.h>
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

// In the tree's root, ignored by git: the journal a run that is replacing files keeps until it is
// done. One run at a time works on a tree: it locks the tree's root folder, and another waits this
// long for it (GLOBE_TABLES_WAIT_MS sets another wait, for tests).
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
        "  --trust-owner USER  work in a tree that USER owns, not you (also\n"
        "                  GLOBE_TABLES_TRUST_OWNER=USER)\n"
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
    std::string trusted_owner; // besides the caller; empty when not given
    bool check = false;
    std::string pictures[kind_count]; // by kind; empty when not given
};

// A file of the source tree, read once and changed in memory until everything is checked.
struct TreeFile {
    std::string path; // relative to the tree's root
    std::string name; // as messages show it

    std::string text;                  // as read
    std::optional<TableSource> tables; // a source file's
    std::string new_text;              // a fixture's, once worked out
};

class Conversion {
  public:
    Conversion(const Options& options, SourceTree& tree) : options_(options), tree_(tree) {}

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

    // The files of the tree that a run may replace, relative to its root.
    static std::vector<std::string> files();

  private:
    bool read_tree_file(const char* relative, TreeFile& file) const;
    bool convert_layer(const Picture& picture, int columns, int first_row, const char* table,
                       TreeFile& file);
    bool convert_fixture(const Picture& picture, const PictureKind& kind);

    const Options& options_;
    SourceTree& tree_;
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

// Says what a replacement or a recovery did and how it left the tree; returns the status for it.
int outcome_status(const Replacement& done)
{
    if (!done.report.empty()) {
        fail(done.report);
    }
    if (!done.problem) {
        return done.outcome == TreeOutcome::replaced ? 0 : status_unchanged;
    }
    if (done.outcome == TreeOutcome::unchanged) {
        fail(done.problem->message() + "; no file was changed");
        return status_unchanged;
    }
    fail(done.problem->message());
    return status_changed_but;
}

// The users besides the caller whose trees a run may work in: --trust-owner's, then
// GLOBE_TABLES_TRUST_OWNER's (a name or a number).
bool trusted_owners(const Options& options, std::vector<uid_t>& owners)
{
    const char* from_environment = std::getenv("GLOBE_TABLES_TRUST_OWNER");
    for (const std::string& name :
         {options.trusted_owner, std::string(from_environment ? from_environment : "")}) {
        if (name.empty()) {
            continue;
        }
        const passwd* user = ::getpwnam(name.c_str());
        char* end = nullptr;
        const unsigned long number = std::strtoul(name.c_str(), &end, 10);
        if (user != nullptr) {
            owners.push_back(user->pw_uid);
        } else if (*end == '\0' && std::isdigit(static_cast<unsigned char>(name[0]))) {
            owners.push_back(static_cast<uid_t>(number));
        } else {
            return fail("cannot trust user " + shown_path(name) + ": there is no such user");
        }
    }
    return true;
}

// How long a run waits for another to let go of the tree.
int lock_wait()
{
    const char* wait = std::getenv("GLOBE_TABLES_WAIT_MS");
    return wait != nullptr && std::isdigit(static_cast<unsigned char>(wait[0]))
               ? std::atoi(wait)
               : lock_wait_ms;
}

std::vector<std::string> Conversion::files()
{
    std::vector<std::string> files{module_source, reference_source};
    for (const PictureKind& kind : kinds) {
        files.emplace_back(kind.fixture);
    }
    return files;
}

bool Conversion::read_tree_file(const char* relative, TreeFile& file) const
{
    file.path = relative;
    file.name = shown_path(tree_.shown(relative));
    if (const std::optional<Problem> problem = tree_.read(relative, source_limit, file.text)) {
        return fail(problem->message() + " (run globe_tables from the root of the globe's source tree, " +
                    "or give that root with --root)");
    }
    return true;
}

bool read_picture(const std::string& path, const PictureKind& kind, Picture& picture)
{
    std::string text;
    if (const std::optional<Problem> unread = read_bounded_file(path, picture_limit, text)) {
        return fail(unread->message());
    }
    std::string problem;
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
    FileReplacement replacement(tree_, journal_file);
    std::optional<Problem> problem;
    const auto stage = [&](const TreeFile& file, const std::string& text) {
        if (!problem && text != file.text) {
            problem = replacement.stage(file.path, file.text, text);
        }
    };
    stage(module_, module_.tables->text());
    stage(reference_, reference_.tables->text());
    for (const TreeFile& fixture : fixtures_) {
        stage(fixture, fixture.new_text);
    }
    if (problem) {
        fail(problem->message() + "; no file was changed");
        return status_unchanged;
    }
    return outcome_status(replacement.commit());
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
        if (argument == "--trust-owner") {
            value = &options.trusted_owner;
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
            return fail(argument +
                        (value == &options.root          ? " takes a folder"
                         : value == &options.trusted_owner ? " takes a user"
                                                           : " takes a file") +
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

    // The tree is opened once; one run at a time works on it, from the first read to the last
    // rename; and first of all, what a stopped run left is finished or undone.
    std::vector<uid_t> owners;
    if (!trusted_owners(options, owners)) {
        return status_unchanged;
    }
    SourceTree tree;
    TreeLock lock;
    std::optional<Problem> problem = tree.open(options.root, owners);
    if (!problem) {
        problem = lock.acquire(tree.root(), options.root, lock_wait());
    }
    if (problem) {
        fail(problem->message());
        return status_unchanged;
    }
    const Replacement recovered =
        FileReplacement::recover(tree, journal_file, Conversion::files());
    if (recovered.problem) {
        return outcome_status(recovered);
    }
    if (!recovered.report.empty()) {
        fail(recovered.report);
    }

    Conversion conversion(options, tree);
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
