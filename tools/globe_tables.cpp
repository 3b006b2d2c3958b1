// SPDX-License-Identifier: MIT
//
// globe_tables: generates the display's tables from its pictures, so that people draw and the
// program writes the numbers. The pictures are text files in the tree (globe/pictures), drawn as
// `show_globe --ascii --view banner` (or `--view picture`) draws them; from them it writes whole
// files that hold only the tables: the module's (globe/globe_data.inc) and test_globe's reference
// copy (progs/reference_data.inc). A picture given from outside the tree becomes the tree's
// picture in the same change. Everything is read and checked before anything is written.

#include "file_replacement.h"
#include "generated_tables.h"
#include "picture_file.h"
#include "png_picture.h"
#include "problem.h"
#include "standard_descriptors.h"

#include "globe.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

struct PictureKind {
    const char* option;
    PictureShape shape;
    const char* path; // the tree's picture
};

enum : std::size_t { banner_kind, globe_kind, kind_count };

const PictureKind kinds[kind_count] = {
    {"--banner", {"banner", band_rows, banner_columns}, "globe/pictures/banner.txt"},
    {"--picture", {"globe picture", 2 * band_rows, globe_columns}, "globe/pictures/globe.txt"},
};

// NOLINTNEXTLINE(cert-err58-cpp): a host tool; the table is built before main, once.
const GeneratedFile generated_files[] = {
    {"globe/globe_data.inc",
     "The module's display data, included by globe.cpp and declared in globe_tables.h. Each entry\n"
     "is a column value: bit b lights row b of the band, bit 0 at the top.",
     {
         {"globe1", "const int32_t globe1[globe_columns]", "The globe picture's rows 0 to 15.",
          globe_kind, 0},
         {"globe2", "const int32_t globe2[globe_columns]",
          "The globe picture's rows 16 to 31: bit 0 is the row directly below globe1's bit 15.",
          globe_kind, band_rows},
         {"w", "const int32_t w[banner_columns]",
          "The banner: the low byte draws its upper line, the high byte its lower line.",
          banner_kind, 0},
     }},
    {"progs/reference_data.inc",
     "test_globe's own copies of the module's tables, included by reference_tables.cpp. They are\n"
     "written from the same pictures but built apart from the module, so that a changed module\n"
     "entry shows up as a difference.",
     {
         {"globe1t", "const std::int32_t globe1t[200]", "Upper layer of the globe picture.",
          globe_kind, 0},
         {"globe2t", "const std::int32_t globe2t[200]", "Lower layer of the globe picture.",
          globe_kind, band_rows},
         {"wt", "const std::int32_t wt[100]", "The banner.", banner_kind, 0},
     }},
};

// What globe_tables reads, at most: a picture is a few dozen lines of a few hundred characters, a
// generated file some kilobytes.
const std::size_t picture_limit = std::size_t{64} << 10;
// A PNG picture is compressed, but its LEDs may be squares of up to 32 x 32 pixels.
const std::size_t png_picture_limit = std::size_t{4} << 20;
const std::size_t generated_limit = std::size_t{1} << 20;

// Beside the tables, in the tree's root: the lock that lets one run at a time work on the tree,
// and the journal a run that is replacing files keeps until it is done. Both are ignored by git.
const char* const lock_file = ".globe_tables.lock";
const char* const journal_file = ".globe_tables.journal";
const int lock_wait_ms = 3000;

// Exit statuses besides 0 (done, or --check found the files match) and 1 (--check found
// entries that differ).
const int status_unchanged = 2;   // bad input or a failure: no file was changed
const int status_changed_but = 3; // the files were changed, but a later step failed

void show_usage()
{
    std::puts(
        "usage: globe_tables [--root DIR] [--check] [--banner FILE] [--picture FILE]\n"
        "Generates the display's tables from its pictures, globe/pictures/banner.txt (the table\n"
        "w) and globe/pictures/globe.txt (globe1 and globe2), drawn as `show_globe --ascii\n"
        "--view banner` and `--view picture` draw them. It writes two whole files that hold only\n"
        "the tables: globe/globe_data.inc, the module's, and progs/reference_data.inc,\n"
        "test_globe's copy. Each entry that changes is listed with its old and new value. A file\n"
        "whose first line does not say globe_tables generated it is never written. A picture\n"
        "may be a PNG (show_globe --png), given or kept in the tree in place of the text one\n"
        "(globe/pictures/banner.png where there is no banner.txt).\n"
        "\n"
        "  --banner FILE   take the banner from FILE (16 lines of 100 characters, '#' lit and\n"
        "                  '.' unlit): it replaces globe/pictures/banner.txt\n"
        "  --picture FILE  take the globe picture from FILE (32 lines of 200; rows 0 to 15 are\n"
        "                  globe1, rows 16 to 31 globe2): it replaces globe/pictures/globe.txt\n"
        "  --root DIR      the source tree to work in (by default the current folder)\n"
        "  --check         change nothing: exit 0 if the generated files (and the tree's\n"
        "                  pictures, with --banner or --picture) match the pictures, 1 if not,\n"
        "                  listing the entries that differ\n"
        "  --help          show this text\n"
        "\n"
        "Exit status: 0 done (with --check: the files match), 1 with --check: entries differ,\n"
        "2 bad input or a failure, and then no file was changed, 3 the files were changed but\n"
        "a later step failed (both said on standard error). A report that cannot be written,\n"
        "standard output closed included, is a failure: status 2, and no file is changed.\n"
        "\n"
        "One run at a time works on a tree; another waits a few seconds for it. Either every\n"
        "file a run changes is new, or every one is old, even after a crash: the next run,\n"
        "--check too, first finishes the change a stopped run had begun.");
}

struct Options {
    std::string root = ".";
    bool check = false;
    std::string pictures[kind_count]; // by kind, from outside the tree; empty when not given
};

Problem problem_of(std::string text)
{
    return {{}, 0, 0, std::move(text)};
}

// A file of the source tree, read once; its new text is worked out before anything is written.
struct TreeFile {
    std::string path; // as given
    std::string name; // as messages show it
    std::string text; // as read
    std::string new_text;
};

class Conversion {
  public:
    explicit Conversion(const Options& options) : options_(options)
    {
        for (std::size_t kind = 0; kind < kind_count; ++kind) {
            tree_pictures_[kind] = tree_picture(kind);
        }
    }

    // Reads and checks every input and works out the new files: a problem if any input is wrong.
    std::optional<Problem> prepare();

    // The entries that differ, "PATH: NAME[INDEX] OLD -> NEW" and "PATH: row R, column C: # -> .".
    const std::vector<std::string>& changes() const
    {
        return changes_;
    }

    // Replaces the changed files, all or none; `problem` says what failed, if anything did.
    FileReplacement::Outcome write(Problem& problem) const;

    // The files of the tree that a run may replace.
    std::vector<std::string> files() const;

    // A path of the tree, as given with --root.
    std::string in_tree(const char* relative) const;

  private:
    std::string tree_picture(std::size_t kind) const;
    std::optional<Problem> read_tree_file(const char* relative, std::size_t limit,
                                          TreeFile& file) const;
    std::optional<Problem> take_picture(std::size_t kind, Picture& picture);
    void compare_generated(const GeneratedFile& generated, TreeFile& file,
                           const TableValues& values);

    const Options& options_;
    std::string tree_pictures_[kind_count]; // relative to the root: the text picture or a PNG
    TreeFile pictures_[kind_count];
    std::vector<TreeFile> generated_;
    std::vector<std::string> changes_;
    std::vector<std::string> picture_changes_; // listed after the generated files'
};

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
    std::vector<std::string> files;
    for (const GeneratedFile& generated : generated_files) {
        files.push_back(in_tree(generated.path));
    }
    for (const std::string& picture : tree_pictures_) {
        files.push_back(in_tree(picture.c_str()));
    }
    return files;
}

// The tree keeps each picture as text (globe/pictures/banner.txt), or as a PNG in its place
// (globe/pictures/banner.png) when there is no text one.
std::string Conversion::tree_picture(std::size_t kind) const
{
    std::string text = kinds[kind].path;
    std::string png = text.substr(0, text.rfind('.')) + ".png";
    struct stat status {};
    if (lstat(in_tree(text.c_str()).c_str(), &status) != 0 && errno == ENOENT &&
        lstat(in_tree(png.c_str()).c_str(), &status) == 0) {
        return png;
    }
    return text;
}

std::optional<Problem> Conversion::read_tree_file(const char* relative, std::size_t limit,
                                                  TreeFile& file) const
{
    file.path = in_tree(relative);
    file.name = shown_path(file.path);
    std::string problem;
    if (!read_bounded_file(file.path, limit, file.text, problem)) {
        return problem_of(problem + " (run globe_tables from the root of the globe's source " +
                          "tree, or give that root with --root)");
    }
    return std::nullopt;
}

// Whether the file at `path`, which holds `bytes`, is a PNG picture: its name ends in .png, or it
// starts with the PNG signature. The preview page decides the same way.
bool png_named(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos) {
        return false;
    }
    std::string extension = path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".png";
}

// Reads a picture of `shape` from a file's bytes, text or PNG.
std::optional<Problem> parse_any_picture(const std::string& path, const std::string& bytes,
                                         const PictureShape& shape, Picture& picture)
{
    if (png_named(path) || is_png(bytes)) {
        Problem problem;
        if (!read_png_picture(bytes, shape, picture, problem)) {
            return problem;
        }
        return std::nullopt;
    }
    return parse_picture(bytes, shape, picture);
}

// Reads the picture at `path`, text or PNG, as one of `kind`'s shape. Its problem names the path
// and, for a picture of the other shape, the option it belongs to.
std::optional<Problem> read_picture(const std::string& path, std::size_t kind, std::string& text,
                                    Picture& picture)
{
    std::string read_problem;
    if (!read_bounded_file(path, png_named(path) ? png_picture_limit : picture_limit, text,
                           read_problem)) {
        return problem_of(read_problem);
    }
    std::optional<Problem> problem = parse_any_picture(path, text, kinds[kind].shape, picture);
    if (!problem) {
        return std::nullopt;
    }
    problem->path = shown_path(path);
    for (const PictureKind& other : kinds) {
        Picture ignored;
        if (&other != &kinds[kind] && !parse_any_picture(path, text, other.shape, ignored)) {
            problem->text += std::string(" (this is a ") + other.shape.name + ": give it with " +
                             other.option + ")";
        }
    }
    return problem;
}

// The new bytes of a PNG picture kept in the tree, which held `old` (null when it held no picture
// of the shape): written anew only when an LED changes, at its own scale.
std::optional<Problem> png_for_tree(const std::string& bytes, const PictureShape& shape,
                                    const Picture& picture, const Picture* old,
                                    std::string& new_bytes)
{
    if (old != nullptr && *old == picture) {
        new_bytes = bytes;
        return std::nullopt;
    }
    const int scale = png_picture_scale(bytes, shape);
    Problem problem;
    const auto lit = [&](int row, int column) {
        return picture[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] == '#';
    };
    if (!write_png_picture(shape.rows, shape.columns, scale == 0 ? 1 : scale, lit, new_bytes,
                           problem)) {
        return problem;
    }
    return std::nullopt;
}

// The picture of `kind` that the tables are made from: the tree's, or the one given with its
// option, which then becomes the tree's.
std::optional<Problem> Conversion::take_picture(std::size_t kind, Picture& picture)
{
    TreeFile& file = pictures_[kind];
    const std::string& given = options_.pictures[kind];
    const std::string& tree_path = tree_pictures_[kind];
    const bool tree_png = png_named(tree_path);
    const std::size_t limit = tree_png ? png_picture_limit : picture_limit;
    if (given.empty()) {
        if (std::optional<Problem> problem = read_tree_file(tree_path.c_str(), limit, file)) {
            return problem;
        }
        file.new_text = file.text;
        return read_picture(file.path, kind, file.text, picture);
    }
    std::string text;
    if (std::optional<Problem> problem = read_picture(given, kind, text, picture)) {
        return problem;
    }
    if (std::optional<Problem> problem = read_tree_file(tree_path.c_str(), limit, file)) {
        return problem;
    }
    file.new_text = picture_text(picture);
    Picture old;
    const std::optional<Problem> unreadable =
        parse_any_picture(file.path, file.text, kinds[kind].shape, old);
    if (tree_png) {
        if (std::optional<Problem> problem =
                png_for_tree(file.text, kinds[kind].shape, picture, unreadable ? nullptr : &old,
                             file.new_text)) {
            return problem;
        }
    }
    if (const std::optional<Problem>& problem = unreadable) {
        picture_changes_.push_back(file.name + ": replaced whole, as it is no " +
                                   kinds[kind].shape.name + " (" + problem->message() + ")");
        return std::nullopt;
    }
    for (std::size_t row = 0; row < picture.size(); ++row) {
        for (std::size_t column = 0; column < picture[row].size(); ++column) {
            if (old[row][column] != picture[row][column]) {
                picture_changes_.push_back(file.name + ": row " + std::to_string(row) +
                                           ", column " + std::to_string(column) + ": " +
                                           old[row][column] + " -> " + picture[row][column]);
            }
        }
    }
    if (file.new_text != file.text && picture == old) {
        picture_changes_.push_back(file.name + ": every line ended by a single \"\\n\"");
    }
    return std::nullopt;
}

// The column values of the band's 16 rows of `picture` from `first_row`: bit b lights row b.
std::vector<std::int32_t> column_values(const Picture& picture, int first_row)
{
    std::vector<std::int32_t> values(picture.empty() ? 0 : picture[0].size(), 0);
    for (std::size_t column = 0; column < values.size(); ++column) {
        for (int row = 0; row < band_rows; ++row) {
            if (picture[static_cast<std::size_t>(first_row) + static_cast<std::size_t>(row)]
                       [column] == '#') {
                values[column] |= std::int32_t{1} << row;
            }
        }
    }
    return values;
}

void Conversion::compare_generated(const GeneratedFile& generated, TreeFile& file,
                                   const TableValues& values)
{
    std::vector<std::string> paths;
    for (std::size_t kind = 0; kind < kind_count; ++kind) {
        const bool used = std::any_of(
            generated.tables.begin(), generated.tables.end(),
            [&](const GeneratedTable& table) { return &kinds[table.picture] == &kinds[kind]; });
        if (used) {
            paths.emplace_back(tree_pictures_[kind]);
        }
    }
    // Globe picture first, as the tables stand in the file.
    std::reverse(paths.begin(), paths.end());
    file.new_text = generated_text(generated, generated_line(paths), values);
    if (file.new_text == file.text) {
        return;
    }
    const std::optional<TableValues> old = read_generated(generated, file.text);
    const bool comparable =
        old && std::equal(old->begin(), old->end(), values.begin(), values.end(),
                          [](const std::vector<std::int32_t>& a,
                             const std::vector<std::int32_t>& b) { return a.size() == b.size(); });
    if (!comparable) {
        changes_.push_back(file.name +
                           ": not as globe_tables writes it (edited by hand?): written whole");
        return;
    }
    const std::size_t listed = changes_.size();
    for (std::size_t t = 0; t < values.size(); ++t) {
        for (std::size_t column = 0; column < values[t].size(); ++column) {
            if ((*old)[t][column] != values[t][column]) {
                changes_.push_back(file.name + ": " + generated.tables[t].name + "[" +
                                   std::to_string(column) + "] " +
                                   std::to_string((*old)[t][column]) + " -> " +
                                   std::to_string(values[t][column]));
            }
        }
    }
    if (changes_.size() == listed) {
        // The values agree, so only the lines around them differ: the first line, say.
        changes_.push_back(file.name + ": the lines around the values written anew");
    }
}

std::optional<Problem> Conversion::prepare()
{
    Picture pictures[kind_count];
    for (std::size_t k = 0; k < kind_count; ++k) {
        if (std::optional<Problem> problem = take_picture(k, pictures[k])) {
            return problem;
        }
    }
    for (const GeneratedFile& generated : generated_files) {
        generated_.emplace_back();
        TreeFile& file = generated_.back();
        if (std::optional<Problem> problem =
                read_tree_file(generated.path, generated_limit, file)) {
            return problem;
        }
        if (!is_generated(file.text)) {
            return Problem{file.name, 1, 0,
                           "its first line does not say that globe_tables generated it, and "
                           "globe_tables writes only the files it generates: restore it "
                           "(git checkout -- " +
                               std::string(generated.path) + ")"};
        }
        TableValues values;
        for (const GeneratedTable& table : generated.tables) {
            values.push_back(column_values(pictures[table.picture], table.first_row));
        }
        compare_generated(generated, file, values);
    }
    changes_.insert(changes_.end(), picture_changes_.begin(), picture_changes_.end());
    return std::nullopt;
}

FileReplacement::Outcome Conversion::write(Problem& problem) const
{
    FileReplacement replacement(in_tree(journal_file));
    std::string staging_problem;
    std::vector<const TreeFile*> files;
    for (const TreeFile& file : generated_) {
        files.push_back(&file);
    }
    for (const TreeFile& file : pictures_) {
        files.push_back(&file);
    }
    for (const TreeFile* file : files) {
        if (file->new_text != file->text &&
            !replacement.stage(file->path, file->text, file->new_text, staging_problem)) {
            problem = problem_of(staging_problem);
            return FileReplacement::Outcome::unchanged;
        }
    }
    std::string commit_problem;
    const FileReplacement::Outcome outcome = replacement.commit(commit_problem);
    problem = problem_of(commit_problem);
    return outcome;
}

std::optional<Problem> parse_options(int argc, char** argv, Options& options, bool& help)
{
    std::vector<std::string> given;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool has_value = i + 1 < argc && argv[i + 1][0] != '\0';
        std::string* value = nullptr;
        if (argument == "--help") {
            help = true;
            return std::nullopt;
        }
        if (std::find(given.begin(), given.end(), argument) != given.end()) {
            return problem_of(shown_path(argument) + " is given twice; give each option once");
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
            }
        }
        if (value == nullptr) {
            return problem_of("unknown argument '" + shown_path(argument) + "' (try --help)");
        }
        if (!has_value) {
            return problem_of(argument +
                              (value == &options.root ? " takes a folder" : " takes a file") +
                              " after it");
        }
        *value = argv[++i];
    }
    return std::nullopt;
}

void say(const Problem& problem)
{
    std::fprintf(stderr, "globe_tables: %s\n", problem.message().c_str());
}

// Standard output is flushed and checked, so that a report that could not be written is never
// taken for one that was; one written to a closed standard output was not written either.
bool flushed(const char* what, bool output_closed)
{
    if (output_closed) {
        say(problem_of(std::string("cannot write ") + what + ": standard output is closed"));
        return false;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        say(problem_of(std::string("cannot write ") + what + ": " + std::strerror(errno)));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Before any file is opened, so that none takes the number of a closed standard stream.
    const bool output_closed = open_closed_standard_descriptors().output;

    Options options;
    bool help = false;
    if (std::optional<Problem> problem = parse_options(argc, argv, options, help)) {
        say(*problem);
        return status_unchanged;
    }
    if (help) {
        show_usage();
        return flushed("the usage", output_closed) ? 0 : status_unchanged;
    }

    // One run at a time on a tree, from the first read to the last rename; and first of all,
    // what a stopped run left is finished or cleared away.
    Conversion conversion(options);
    TreeLock lock;
    std::string lock_problem;
    if (!lock.acquire(conversion.in_tree(lock_file), lock_wait_ms, options.check, lock_problem)) {
        say(problem_of(lock_problem));
        return status_unchanged;
    }
    std::string recovered;
    const bool recovery_done =
        FileReplacement::recover(conversion.in_tree(journal_file), conversion.files(), recovered);
    if (!recovered.empty()) {
        say(problem_of(recovered));
    }
    if (!recovery_done) {
        return status_unchanged;
    }

    if (std::optional<Problem> problem = conversion.prepare()) {
        say(*problem);
        return status_unchanged;
    }
    // The list of changes is out before any file changes: if it cannot be written, none does.
    const std::vector<std::string>& changes = conversion.changes();
    for (const std::string& change : changes) {
        std::puts(change.c_str());
    }
    if (changes.empty()) {
        std::puts("globe_tables: the generated files match the pictures; nothing to change");
    } else if (options.check) {
        std::printf("globe_tables: %zu entries differ from the pictures; nothing changed\n",
                    changes.size());
    }
    const bool writes = !options.check && !changes.empty();
    if (!flushed(writes ? "the list of changes" : "the report", output_closed)) {
        if (writes) {
            say(problem_of("no file was changed"));
        }
        return status_unchanged;
    }
    if (!writes) {
        return options.check && !changes.empty() ? 1 : 0;
    }

    Problem problem;
    switch (conversion.write(problem)) {
    case FileReplacement::Outcome::unchanged:
        problem.text += "; no file was changed";
        say(problem);
        return status_unchanged;
    case FileReplacement::Outcome::replaced_unsure:
        say(problem);
        break;
    case FileReplacement::Outcome::replaced:
        break;
    }
    std::printf("globe_tables: changed %zu entries\n", changes.size());
    if (!flushed("the report's last line", output_closed)) {
        say(problem_of("the files were changed all the same"));
        return status_changed_but;
    }
    return problem.text.empty() ? 0 : status_changed_but;
}
