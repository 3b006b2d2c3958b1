// SPDX-License-Identifier: MIT
//
// globe_tables: generates the display's tables from its pictures, so that people draw and the
// program writes the numbers. The pictures are text files in the tree (globe/pictures), drawn as
// `show_globe --ascii --view banner` (or `--view picture`) draws them; from them it writes whole
// files that hold only the tables: the module's (globe/globe_data.inc) and test_globe's reference
// copy (progs/reference_data.inc). A picture given from outside the tree becomes the tree's
// picture in the same change. Everything is read and checked before anything is written.

#include "command_line.h"
#include "file_io.h"
#include "file_replacement.h"
#include "generated_tables.h"
#include "picture_file.h"
#include "png_picture.h"
#include "problem.h"
#include "source_tree.h"
#include "standard_descriptors.h"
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
#include <fcntl.h>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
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
const std::size_t png_picture_limit = largest_png_file;
const std::size_t generated_limit = std::size_t{1} << 20;

// In the tree's root, ignored by git: the journal a run that is replacing files keeps until it is
// done. One run at a time works on a tree: it locks the tree's root folder, and another waits this
// long for it (GLOBE_TABLES_WAIT_MS sets another wait, for tests).
const char* const journal_file = ".globe_tables.journal";
const int lock_wait_ms = 3000;

// status_failed as globe_tables means it: bad input or a failure, and no file was changed.
const int status_unchanged = status_failed;

void show_usage()
{
    std::printf(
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
        "  --trust-owner USER  work in a tree whose root folder USER owns, not you (also\n"
        "                  GLOBE_TABLES_TRUST_OWNER=USER)\n"
        "  --check         write no new file: exit 0 if the generated files (and the tree's\n"
        "                  pictures, with --banner or --picture) match the pictures, 1 if not,\n"
        "                  listing the entries that differ (a change a stopped run left is\n"
        "                  still finished or undone first, as by any run)\n"
        "  --help          show this text\n"
        "  --version       say which version of the globe module this is\n"
        "A value follows its option as the next argument or after '=' (--banner=FILE).\n"
        "\n"
        "One run at a time works on a tree; another waits a few seconds for it. Either every\n"
        "file a run changes is new, or every one is old, even after a crash: the next run,\n"
        "--check too, first finishes the change a stopped run had begun.\n"
        "\n"
        "%s\n",
        exit_status_help);
}

struct Options {
    std::string root = ".";
    std::string trusted_owner; // besides the caller; empty when not given
    bool check = false;
    std::string pictures[kind_count]; // by kind, from outside the tree; empty when not given
};

// A file of the source tree, read once; its new text is worked out before anything is written.
struct TreeFile {
    std::string path; // relative to the tree's root
    std::string name; // as messages show it
    std::string text; // as read
    std::string new_text;
};

// The PNG that may stand in the tree in place of the text picture at `text`: the same name, .png.
std::string png_path_of(const std::string& text)
{
    return text.substr(0, text.rfind('.')) + ".png";
}

class Conversion {
  public:
    Conversion(const Options& options, SourceTree& tree) : options_(options), tree_(tree)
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

    // Replaces the changed files, all or none, and says how it left them.
    Replacement write() const;

    // The files of the tree that a run may replace, relative to its root.
    static std::vector<std::string> files();

  private:
    std::string tree_picture(std::size_t kind);
    std::optional<Problem> read_tree_file(const char* relative, std::size_t limit, TreeFile& file);
    std::optional<Problem> take_picture(std::size_t kind, Picture& picture);
    void compare_generated(const GeneratedFile& generated, TreeFile& file,
                           const TableValues& values);

    const Options& options_;
    SourceTree& tree_;
    std::string tree_pictures_[kind_count]; // relative to the root: the text picture or a PNG
    TreeFile pictures_[kind_count];
    std::vector<TreeFile> generated_;
    std::vector<std::string> changes_;
    std::vector<std::string> picture_changes_; // listed after the generated files'
};

std::vector<std::string> Conversion::files()
{
    std::vector<std::string> files;
    for (const GeneratedFile& generated : generated_files) {
        files.emplace_back(generated.path);
    }
    for (const PictureKind& kind : kinds) {
        const std::string text = kind.path;
        files.push_back(text);
        files.push_back(png_path_of(text));
    }
    return files;
}

// Looks up the file at `relative` without following a link: 0 when it is there, or why it is
// not (ENOENT when it, or a folder on its way, is not there at all).
int lookup_error(SourceTree& tree, const std::string& relative)
{
    TreeEntry file;
    if (tree.entry(relative, file)) {
        return errno;
    }
    struct stat status {};
    return ::fstatat(file.folder, file.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ? errno : 0;
}

// Whether the file at `relative`, or a folder on its way, is not there at all.
bool missing_from_tree(SourceTree& tree, const std::string& relative)
{
    return lookup_error(tree, relative) == ENOENT;
}

// The tree keeps each picture as text (globe/pictures/banner.txt), or as a PNG in its place
// (globe/pictures/banner.png) when there is no text one. Looked up through the tree's folders;
// where they cannot be opened, the text picture's read says why.
std::string Conversion::tree_picture(std::size_t kind)
{
    std::string text = kinds[kind].path;
    std::string png = png_path_of(text);
    if (missing_from_tree(tree_, text) && lookup_error(tree_, png) == 0) {
        return png;
    }
    return text;
}

std::optional<Problem> Conversion::read_tree_file(const char* relative, std::size_t limit,
                                                  TreeFile& file)
{
    file.path = relative;
    file.name = shown_path(tree_.shown(relative));
    if (std::optional<Problem> problem = tree_.read(relative, limit, file.text)) {
        // The hint is for a file that is not there; one that is there but refused (a link, a
        // FIFO, too large) is in the tree already.
        if (!missing_from_tree(tree_, relative)) {
            return problem;
        }
        return problem_of(problem->message() +
                          " (run globe_tables from the root of the globe's source " +
                          "tree, or give that root with --root)");
    }
    return std::nullopt;
}

// Whether the file at `path` is to be read as a PNG picture: its name ends in .png. The preview
// page decides the same way.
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

// The most globe_tables reads of the picture at `path`: a PNG's limit by its name, else a text's.
std::size_t picture_limit_of(const std::string& path)
{
    return png_named(path) ? png_picture_limit : picture_limit;
}

// Reads a picture of `shape` from a file's bytes, text or PNG (by its name or its signature).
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

// A banner of 2N x 2N pixels an LED is the globe picture's size at N x N: such a PNG is the globe
// picture, whichever option gives it, so that one given to the wrong option is never taken (an
// all-black globe picture would blank the banner). The preview page decides the same way.
std::optional<Problem> shared_png_size(const std::string& path, std::size_t kind,
                                       const std::string& bytes)
{
    if (!png_named(path) && !is_png(bytes)) {
        return std::nullopt;
    }
    const int scale = png_picture_scale(bytes, kinds[kind].shape);
    for (const PictureKind& other : kinds) {
        const int other_scale = png_picture_scale(bytes, other.shape);
        if (&other != &kinds[kind] && scale != 0 && other_scale != 0 && other_scale < scale) {
            const std::string n = std::to_string(other_scale);
            Problem problem;
            problem.text = "the PNG is " + std::to_string(other.shape.columns * other_scale);
            problem.text += " x " + std::to_string(other.shape.rows * other_scale);
            problem.text += " pixels, the size of the ";
            problem.text += other.shape.name;
            problem.text += " with each LED " + n;
            problem.text += " x " + n;
            problem.text += " pixels: draw the ";
            problem.text += kinds[kind].shape.name;
            problem.text += " with each LED an odd N x N square";
            return problem;
        }
    }
    return std::nullopt;
}

// Parses the picture read from `path`, text or PNG, as one of `kind`'s shape. Its problem names
// the path and, for a picture of the other shape, the option it belongs to.
std::optional<Problem> parse_picture_of(const std::string& path, std::size_t kind,
                                        const std::string& text, Picture& picture)
{
    std::optional<Problem> problem = shared_png_size(path, kind, text);
    if (!problem) {
        problem = parse_any_picture(path, text, kinds[kind].shape, picture);
    }
    if (!problem) {
        return std::nullopt;
    }
    picture.clear();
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

// Reads the picture at `path`, a file the caller names, text or PNG, as one of `kind`'s shape.
std::optional<Problem> read_picture(const std::string& path, std::size_t kind, std::string& text,
                                    Picture& picture)
{
    if (std::optional<Problem> unread = read_bounded_file(path, picture_limit_of(path), text)) {
        return unread;
    }
    return parse_picture_of(path, kind, text, picture);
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
    const std::size_t limit = picture_limit_of(tree_path);
    if (given.empty()) {
        if (std::optional<Problem> problem = read_tree_file(tree_path.c_str(), limit, file)) {
            return problem;
        }
        file.new_text = file.text;
        return parse_picture_of(tree_.shown(file.path), kind, file.text, picture);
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
        const bool used =
            std::any_of(generated.tables.begin(), generated.tables.end(),
                        [&](const GeneratedTable& table) { return table.picture == kind; });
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

Replacement Conversion::write() const
{
    FileReplacement replacement(tree_, journal_file);
    std::vector<const TreeFile*> files;
    for (const TreeFile& file : generated_) {
        files.push_back(&file);
    }
    for (const TreeFile& file : pictures_) {
        files.push_back(&file);
    }
    for (const TreeFile* file : files) {
        if (file->new_text == file->text) {
            continue;
        }
        if (std::optional<Problem> problem =
                replacement.stage(file->path, file->text, file->new_text)) {
            return {TreeOutcome::unchanged, problem, {}};
        }
    }
    return replacement.commit();
}

const std::vector<KnownOption> known_options = {
    {"root", "a folder after it"}, {"trust-owner", "a user after it"}, {"check", nullptr},
    {"banner", "a file after it"}, {"picture", "a file after it"},     {"help", nullptr},
    {"version", nullptr},
};

// The options of the command line, or what is wrong with them; `answer` is "help" or "version"
// when one of those is asked for.
std::optional<Problem> parse_options(int argc, char** argv, Options& options, std::string& answer)
{
    const Result<Arguments> arguments = read_arguments(argc, argv, known_options);
    if (!arguments.ok()) {
        return arguments.problem();
    }
    if (!arguments.value().operands.empty()) {
        return unexpected_argument(arguments.value().operands.front());
    }
    for (const GivenOption& given : arguments.value().options) {
        const std::string name = given.known->name;
        if (name == "help" || name == "version") {
            answer = answer.empty() ? name : answer;
        } else if (name == "check") {
            options.check = true;
        } else if (name == "root") {
            options.root = given.value;
        } else if (name == "trust-owner") {
            options.trusted_owner = given.value;
        }
        for (std::size_t k = 0; k < kind_count; ++k) {
            if ("--" + name == kinds[k].option) {
                options.pictures[k] = given.value;
            }
        }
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

// Answers --help or --version: the status.
int answered(const std::string& question, bool output_closed)
{
    if (question == "help") {
        show_usage();
        return flushed("the usage", output_closed) ? status_done : status_unchanged;
    }
    std::fputs(version_text("globe_tables").c_str(), stdout);
    return flushed("the version", output_closed) ? status_done : status_unchanged;
}

// Says what a replacement or a recovery did and how it left the tree: the status for that, 0
// when the files are new, or none (nullopt) when nothing went wrong.
std::optional<int> outcome_status(const Replacement& done)
{
    if (!done.report.empty()) {
        say(problem_of(done.report));
    }
    if (!done.problem) {
        return std::nullopt;
    }
    if (done.outcome == TreeOutcome::unchanged) {
        Problem problem = *done.problem;
        problem.text += "; no file was changed";
        say(problem);
        return status_unchanged;
    }
    say(*done.problem);
    return status_changed_but;
}

// The users besides the caller whose trees a run may work in: --trust-owner's, then
// GLOBE_TABLES_TRUST_OWNER's (a name or a number).
std::optional<Problem> trusted_owners(const Options& options, std::vector<uid_t>& owners)
{
    const char* from_environment = std::getenv("GLOBE_TABLES_TRUST_OWNER");
    for (const std::string& name :
         {options.trusted_owner,
          std::string(from_environment != nullptr ? from_environment : "")}) {
        if (name.empty()) {
            continue;
        }
        const passwd* user = ::getpwnam(name.c_str());
        char* end = nullptr;
        const unsigned long number = std::strtoul(name.c_str(), &end, 10);
        if (user != nullptr) {
            owners.push_back(user->pw_uid);
        } else if (*end == '\0' && std::isdigit(static_cast<unsigned char>(name[0])) != 0) {
            owners.push_back(static_cast<uid_t>(number));
        } else {
            return problem_of("cannot trust user " + shown_path(name) + ": there is no such user");
        }
    }
    return std::nullopt;
}

// How long a run waits for another to let go of the tree.
int lock_wait()
{
    const char* wait = std::getenv("GLOBE_TABLES_WAIT_MS");
    return wait != nullptr && std::isdigit(static_cast<unsigned char>(wait[0])) != 0
               ? std::atoi(wait)
               : lock_wait_ms;
}

} // namespace

int main(int argc, char** argv)
{
    // Before any file is opened, so that none takes the number of a closed standard stream.
    const bool output_closed = open_closed_standard_descriptors().output;

    Options options;
    std::string answer;
    if (std::optional<Problem> problem = parse_options(argc, argv, options, answer)) {
        say(*problem);
        return status_unchanged;
    }
    if (!answer.empty()) {
        return answered(answer, output_closed);
    }

    // The tree is opened once; one run at a time works on it, from the first read to the last
    // rename; and first of all, what a stopped run left is finished or undone.
    std::vector<uid_t> owners;
    SourceTree tree;
    TreeLock lock;
    std::optional<Problem> refused = trusted_owners(options, owners);
    if (!refused) {
        refused = tree.open(options.root, owners);
    }
    if (!refused) {
        refused = lock.acquire(tree.root(), options.root, lock_wait());
    }
    if (refused) {
        say(*refused);
        return status_unchanged;
    }
    if (const std::optional<int> status =
            outcome_status(FileReplacement::recover(tree, journal_file, Conversion::files()))) {
        return *status;
    }

    Conversion conversion(options, tree);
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

    const std::optional<int> status = outcome_status(conversion.write());
    if (status == status_unchanged) {
        return status_unchanged;
    }
    std::printf("globe_tables: changed %zu entries\n", changes.size());
    if (!flushed("the report's last line", output_closed)) {
        say(problem_of("the files were changed all the same"));
        return status_changed_but;
    }
    return status.value_or(0);
}
