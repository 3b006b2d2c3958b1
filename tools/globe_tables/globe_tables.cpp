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
#include "generated_tables.h"
#include "picture_file.h"
#include "png_picture.h"
#include "problem.h"
#include "source_tree.h"
#include "standard_descriptors.h"
#include "tree_lock.h"
#include "whole_file.h"

#include "globe.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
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
     "The module's display data, included by globe.cpp and declared in globe_data.h. Each entry\n"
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

// One run at a time works on a tree: it locks the tree's root folder, and another waits this long
// for it (GLOBE_TABLES_WAIT_MS sets another wait, for tests).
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
        "                  listing the entries that differ\n"
        "  --help          show this text\n"
        "  --version       say which version of the globe module this is\n"
        "A value follows its option as the next argument or after '=' (--banner=FILE).\n"
        "\n"
        "One run at a time works on a tree; another waits a few seconds for it. Each file is\n"
        "replaced whole, even after a crash; a generated file's first line records the digest\n"
        "of the pictures it was made from, so one left stale is listed by --check, refused by\n"
        "the build's configure, and written anew by the next run.\n"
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

void say(const Problem& problem)
{
    std::fprintf(stderr, "globe_tables: %s\n", problem.message().c_str());
}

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

// A picture given from outside the tree, read and checked before the tree is locked.
struct GivenPicture {
    bool given = false;
    Picture picture;
};

// A run's plan: the pictures it reads (given or the tree's), the files it would change and how;
// prepared whole before anything is written.
class RunPlan {
  public:
    RunPlan(const GivenPicture (&given)[kind_count], SourceTree& tree) : given_(given), tree_(tree)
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

    // Replaces each changed file whole, the pictures first, and says what failed: nothing when
    // every file is written; else the status, the message said.
    std::optional<int> write() const;

    // The files of the tree that a run may replace, relative to its root.
    static std::vector<std::string> files();

  private:
    std::string tree_picture(std::size_t kind);
    std::optional<Problem> read_tree_file(const char* relative, std::size_t limit, TreeFile& file);
    std::optional<Problem> take_picture(std::size_t kind, Picture& picture);
    std::optional<Problem> compare_generated(const GeneratedFile& generated, TreeFile& file,
                                             const TableValues& values);

    const GivenPicture (&given_)[kind_count];
    SourceTree& tree_;
    std::string tree_pictures_[kind_count]; // relative to the root: the text picture or a PNG
    TreeFile pictures_[kind_count];
    std::vector<TreeFile> generated_;
    std::vector<std::string> changes_;
    std::vector<std::string> picture_changes_; // listed after the generated files'
};

std::vector<std::string> RunPlan::files()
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
std::string RunPlan::tree_picture(std::size_t kind)
{
    std::string text = kinds[kind].path;
    std::string png = png_path_of(text);
    if (missing_from_tree(tree_, text) && lookup_error(tree_, png) == 0) {
        return png;
    }
    return text;
}

std::optional<Problem> RunPlan::read_tree_file(const char* relative, std::size_t limit,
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
        return read_png_picture(bytes, shape, picture);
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
            std::string text = "the PNG is " + std::to_string(other.shape.columns * other_scale);
            text += " x " + std::to_string(other.shape.rows * other_scale);
            text += " pixels, the size of the ";
            text += other.shape.name;
            text += " with each LED " + n;
            text += " x " + n;
            text += " pixels: draw the ";
            text += kinds[kind].shape.name;
            text += " with each LED an odd N x N square";
            return problem_of(text);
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
    const auto lit = [&](int row, int column) {
        return picture[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] == '#';
    };
    Result<std::string> png =
        write_png_picture(shape.rows, shape.columns, scale == 0 ? 1 : scale, lit);
    if (!png.ok()) {
        return png.problem();
    }
    new_bytes = std::move(png.value());
    return std::nullopt;
}

// The picture of `kind` that the tables are made from: the tree's, or the one given with its
// option, which then becomes the tree's.
std::optional<Problem> RunPlan::take_picture(std::size_t kind, Picture& picture)
{
    TreeFile& file = pictures_[kind];
    const std::string& tree_path = tree_pictures_[kind];
    const bool tree_png = png_named(tree_path);
    const std::size_t limit = picture_limit_of(tree_path);
    if (!given_[kind].given) {
        if (std::optional<Problem> problem = read_tree_file(tree_path.c_str(), limit, file)) {
            return problem;
        }
        file.new_text = file.text;
        return parse_picture_of(tree_.shown(file.path), kind, file.text, picture);
    }
    picture = given_[kind].picture;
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

std::optional<Problem> RunPlan::compare_generated(const GeneratedFile& generated, TreeFile& file,
                                                  const TableValues& values)
{
    std::vector<std::string> paths;
    std::vector<std::string> bytes;
    // Globe picture first, as the tables stand in the file.
    for (std::size_t kind = kind_count; kind-- > 0;) {
        const bool used =
            std::any_of(generated.tables.begin(), generated.tables.end(),
                        [&](const GeneratedTable& table) { return table.picture == kind; });
        if (used) {
            paths.emplace_back(tree_pictures_[kind]);
            bytes.push_back(pictures_[kind].new_text);
        }
    }
    file.new_text =
        generated_text(generated, generated_line(paths, pictures_digest(paths, bytes)), values);
    if (file.new_text == file.text) {
        return std::nullopt;
    }
    const std::optional<TableValues> old = read_generated(generated, file.text);
    const bool comparable =
        old && std::equal(old->begin(), old->end(), values.begin(), values.end(),
                          [](const std::vector<std::int32_t>& a,
                             const std::vector<std::int32_t>& b) { return a.size() == b.size(); });
    if (!comparable) {
        changes_.push_back(file.name +
                           ": not as globe_tables writes it (edited by hand?): written whole");
        return std::nullopt;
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
    return std::nullopt;
}

std::optional<Problem> RunPlan::prepare()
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
        if (std::optional<Problem> problem = compare_generated(generated, file, values)) {
            return problem;
        }
    }
    changes_.insert(changes_.end(), picture_changes_.begin(), picture_changes_.end());
    return std::nullopt;
}

// Why the file at `relative` may not be replaced, if it may not: globe_tables replaces only
// regular files of one link that the caller may write, and each file once.
std::optional<Problem> refusal_to_replace(SourceTree& tree, const std::string& relative,
                                          std::vector<std::pair<dev_t, ino_t>>& seen)
{
    TreeEntry entry;
    if (std::optional<Problem> problem = tree.entry(relative, entry)) {
        return problem;
    }
    const std::string shown = tree.shown(relative);
    struct stat status {};
    if (::fstatat(entry.folder, entry.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return cannot("replace", shown);
    }
    if (S_ISLNK(status.st_mode)) {
        return symbolic_link_refused(shown);
    }
    if (!S_ISREG(status.st_mode)) {
        return problem_of(shown_path(shown) + " is " + file_kind(status.st_mode) +
                          ": globe_tables replaces only regular files");
    }
    if (status.st_nlink > 1) {
        return problem_of(shown_path(shown) + " has " + std::to_string(status.st_nlink) +
                          " hard links, which replacing it would leave with the old text: give "
                          "globe_tables a copy with one link");
    }
    if ((status.st_mode & 0222) == 0) {
        return problem_of(shown_path(shown) +
                          " is read-only: make it writable (chmod u+w) for globe_tables to "
                          "change it");
    }
    if (::faccessat(entry.folder, entry.name.c_str(), W_OK, AT_EACCESS) != 0) {
        Problem problem = cannot("change", shown);
        problem.text += " (globe_tables writes only files you may write)";
        return problem;
    }
    const std::pair<dev_t, ino_t> identity{status.st_dev, status.st_ino};
    if (std::find(seen.begin(), seen.end(), identity) != seen.end()) {
        return problem_of(shown_path(shown) + " is a second name of a file globe_tables " +
                          "writes: they must be separate files");
    }
    seen.push_back(identity);
    return std::nullopt;
}

std::optional<int> RunPlan::write() const
{
    // The pictures first, then the files generated from them: stopped in between, a generated
    // file is stale, which its digest shows, never a picture older than its tables.
    std::vector<const TreeFile*> files;
    for (const TreeFile& file : pictures_) {
        files.push_back(&file);
    }
    for (const TreeFile& file : generated_) {
        files.push_back(&file);
    }
    files.erase(std::remove_if(files.begin(), files.end(),
                               [](const TreeFile* file) { return file->new_text == file->text; }),
                files.end());
    // Everything that would refuse a file is checked before any file is written.
    std::vector<std::pair<dev_t, ino_t>> seen;
    for (const TreeFile* file : files) {
        if (std::optional<Problem> problem = refusal_to_replace(tree_, file->path, seen)) {
            problem->text += "; no file was changed";
            say(*problem);
            return status_unchanged;
        }
    }
    std::string written;
    for (const TreeFile* file : files) {
        TreeEntry entry;
        WrittenWhole done;
        if (std::optional<Problem> problem = tree_.entry(file->path, entry)) {
            done.problem = problem;
        } else {
            done = write_whole_file(entry.folder, entry.name, tree_.shown(file->path),
                                    file->new_text, &file->text);
        }
        if (done.changed_under) {
            done.problem->text = shown_path(tree_.shown(file->path)) +
                                 " changed while globe_tables ran (another program wrote it); run "
                                 "globe_tables again on the new text";
        }
        if (done.replaced) {
            written += (written.empty() ? "" : ", ") + shown_path(tree_.shown(file->path));
        }
        if (!done.problem) {
            continue;
        }
        Problem problem = *done.problem;
        if (written.empty()) {
            problem.text += "; no file was changed";
            say(problem);
            return status_unchanged;
        }
        problem.text += "; " + written +
                        (written.find(", ") == std::string::npos ? " is" : " are") +
                        " new, any other file as it was: the next run of globe_tables writes "
                        "what is stale anew";
        say(problem);
        return status_changed_but;
    }
    return std::nullopt;
}

// Removes the temporary files that a run killed while writing left beside the files of the tree:
// those of the writer's own name for one of the files, regular, of one link, and the caller's.
void remove_leftovers(SourceTree& tree, const std::vector<std::string>& files)
{
    for (const std::string& relative : files) {
        TreeEntry entry;
        if (tree.entry(relative, entry)) {
            continue;
        }
        const int listing = ::openat(entry.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* folder = listing >= 0 ? ::fdopendir(listing) : nullptr;
        if (folder == nullptr) {
            if (listing >= 0) {
                ::close(listing);
            }
            continue;
        }
        std::vector<std::string> leftovers;
        for (const dirent* found = ::readdir(folder); found != nullptr; found = ::readdir(folder)) {
            if (is_temporary_name(found->d_name, entry.name)) {
                leftovers.emplace_back(found->d_name);
            }
        }
        ::closedir(folder);
        for (const std::string& name : leftovers) {
            struct stat status {};
            if (::fstatat(entry.folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(status.st_mode) && status.st_nlink == 1 && status.st_uid == ::geteuid()) {
                ::unlinkat(entry.folder, name.c_str(), 0);
            }
        }
    }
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
        // A name, or a number of a uid_t's range, short of (uid_t) -1, which names no user:
        // a number past it does not wrap to another user.
        const passwd* user = ::getpwnam(name.c_str());
        const bool digits = name.find_first_not_of("0123456789") == std::string::npos;
        errno = 0;
        const unsigned long long number = digits ? std::strtoull(name.c_str(), nullptr, 10) : 0;
        const bool in_range = digits && errno == 0 && name.size() <= 10 &&
                              number < static_cast<unsigned long long>(static_cast<uid_t>(-1));
        if (user != nullptr) {
            owners.push_back(user->pw_uid);
        } else if (in_range) {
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

// The tree opened once, and the pictures given from outside it read and checked before it is
// locked; one run at a time works on it, from its first read to its last write.
std::optional<Problem> open_and_lock(const Options& options, SourceTree& tree, TreeLock& lock,
                                     GivenPicture (&given)[kind_count])
{
    std::vector<uid_t> owners;
    std::optional<Problem> refused = trusted_owners(options, owners);
    if (!refused) {
        refused = tree.open(options.root, owners);
    }
    for (std::size_t kind = 0; kind < kind_count && !refused; ++kind) {
        std::string bytes;
        given[kind].given = !options.pictures[kind].empty();
        if (given[kind].given) {
            refused = read_picture(options.pictures[kind], kind, bytes, given[kind].picture);
        }
    }
    if (!refused) {
        refused = lock.acquire(tree.root(), options.root, lock_wait());
    }
    return refused;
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

    SourceTree tree;
    TreeLock lock;
    GivenPicture given[kind_count];
    if (std::optional<Problem> refused = open_and_lock(options, tree, lock, given)) {
        say(*refused);
        return status_unchanged;
    }
    if (!options.check) {
        remove_leftovers(tree, RunPlan::files());
    }

    RunPlan plan(given, tree);
    if (std::optional<Problem> problem = plan.prepare()) {
        say(*problem);
        return status_unchanged;
    }
    // The list of changes is out before any file changes: if it cannot be written, none does.
    const std::vector<std::string>& changes = plan.changes();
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
        return options.check && !changes.empty() ? status_found : status_done;
    }

    if (const std::optional<int> status = plan.write()) {
        return *status;
    }
    std::printf("globe_tables: changed %zu entries\n", changes.size());
    if (!flushed("the report's last line", output_closed)) {
        say(problem_of("the files were changed all the same"));
        return status_changed_but;
    }
    return status_done;
}
