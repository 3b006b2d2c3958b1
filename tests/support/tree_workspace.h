// SPDX-License-Identifier: MIT
//
// A temporary copy of the files of the source tree that globe_tables reads and writes, with the
// pictures to give it, for tests that run globe_tables on it and compare the files before and
// after.
#ifndef TREE_WORKSPACE_H
#define TREE_WORKSPACE_H

#include "run_program.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// The tree's files that globe_tables changes, relative to its root: the files it generates and
// the pictures they are generated from.
extern const char* const module_file;
extern const char* const reference_file;
extern const char* const banner_picture;
extern const char* const globe_picture;
extern const char* const tree_files[4];

std::string read_text(const std::filesystem::path& path);
void write_text(const std::filesystem::path& path, const std::string& text);
std::vector<std::string> split_lines(const std::string& text);

struct FileState {
    unsigned mode = 0; // permissions
    std::string text;

    bool operator==(const FileState& other) const
    {
        return mode == other.mode && text == other.text;
    }
};

// Everything of a folder, by each file's path, so that a comparison notices a changed byte, a
// changed mode and a file left behind.
std::map<std::string, FileState> snapshot(const std::filesystem::path& folder);

// A temporary folder with a copy of the tree files globe_tables reads and writes, in `tree`, and
// the pictures to give it, in `pictures`: there the tree's pictures are banner.txt and
// picture.txt. The folder is removed when the workspace ends, and when SIGINT, SIGTERM or SIGHUP
// ends the program; one that a SIGKILL left (its lock free and untouched for ten minutes) is
// removed by the next run that makes a workspace.
struct Workspace {
    std::string program; // globe_tables
    std::filesystem::path folder;
    std::filesystem::path tree;
    std::filesystem::path pictures;
    int held = -1;      // the folder, open and locked while the workspace lives
    int live_slot = -1; // its place in the table of folders a signal removes

    Workspace(std::string globe_tables, const std::string& source_root);
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;
    Workspace(Workspace&&) = delete;
    Workspace& operator=(Workspace&&) = delete;
    ~Workspace();

    // Runs globe_tables with the tree as root (unless the arguments give --root) and these
    // arguments, in which "@" stands for the pictures folder and "%" for the tree.
    ProgramRun run(const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment = {}) const;

    // The text with "@" standing for the pictures folder and "%" for the tree.
    std::string with_folders(std::string text) const;

    // Writes a copy of a picture with the LED at (row, column) switched, and returns its path.
    std::string switched(const char* picture, std::size_t row, std::size_t column) const;
};

#endif
