// SPDX-License-Identifier: MIT
//
// A source tree that others may be able to write, worked on through descriptors only. Its root
// folder is opened once, from the path given; every folder below it is opened relative to its
// parent, refusing symbolic links, and every file is opened, checked, linked, renamed and removed
// relative to its folder's descriptor. Swapping a folder or a file of the tree for a link while a
// run goes on therefore cannot send a read or a write outside the tree.
#ifndef SOURCE_TREE_H
#define SOURCE_TREE_H

#include "problem.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// A file of the tree: the descriptor of its folder, and its name there.
struct TreeEntry {
    int folder = -1;
    std::string name;
};

class SourceTree {
  public:
    SourceTree() = default;
    SourceTree(const SourceTree&) = delete;
    SourceTree& operator=(const SourceTree&) = delete;
    SourceTree(SourceTree&&) = delete;
    SourceTree& operator=(SourceTree&&) = delete;
    ~SourceTree(); // closes the folders

    // Opens the tree's root folder, following no symbolic link on its path. A tree whose root
    // folder belongs to another user than the caller is refused unless that user is in
    // `trusted_owners`: its owner decides what the tree's files say, and a run would act on them.
    // So is one below a folder that a user other than root, the caller or a trusted owner may
    // write, who could swap the tree for another.
    std::optional<Problem> open(const std::string& root, const std::vector<uid_t>& trusted_owners);

    // The root folder's descriptor.
    int root() const
    {
        return root_;
    }

    // A path of the tree as messages show it: the root as given, then `relative`.
    std::string shown(const std::string& relative) const;

    // The folder of `relative` ("globe/globe.cpp": the folder globe, the name globe.cpp), opened
    // once and kept open for the run. A folder on the way that is a link or a mount point is
    // refused.
    std::optional<Problem> entry(const std::string& relative, TreeEntry& found);

    // Reads a regular file of the tree of at most `limit` bytes. A symbolic link is refused, and
    // so is a second name (a hard link, a bind mount) of a file the run has read already, and a
    // file mounted there from elsewhere.
    std::optional<Problem> read(const std::string& relative, std::size_t limit, std::string& text);

  private:
    std::string root_path_;
    int root_ = -1;
    std::map<std::string, int> folders_; // by path relative to the root
    std::map<std::pair<dev_t, ino_t>, std::string> read_files_;
    // A problem if the file open at `fd` lies in another mount than the root.
    std::optional<Problem> outside_mount(int fd, const std::string& shown) const;

    std::optional<std::uint64_t> root_mount_; // the root's mount, where the kernel tells it
    dev_t root_device_ = 0;
};

// The message for a symbolic link where a file or folder of the tree must be.
Problem symbolic_link_refused(const std::string& shown);

#endif
