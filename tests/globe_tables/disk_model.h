// SPDX-License-Identifier: MIT
//
// A power cut, modelled for a tree that a program changes under the fault library
// (fault_injection.c, with GLOBE_DISK): what the disk holds after the cut is what was there before
// the run, plus exactly what the program synced (a file's bytes by its fsync, a folder's names by
// the folder's fsync). Data not synced, and names made, renamed or removed in a folder not synced
// since, are lost.
#ifndef DISK_MODEL_H
#define DISK_MODEL_H

#include "tree_workspace.h"

#include <filesystem>
#include <map>
#include <string>
#include <sys/types.h>

// The tree as it is before a run, all of it taken as safe on disk.
struct DiskImage {
    std::map<std::string, ino_t> folders;                      // by path relative to the tree
    std::map<std::string, std::map<std::string, ino_t>> names; // by folder: its files' inodes
    std::map<ino_t, FileState> files;                          // by inode
};

DiskImage disk_image(const std::filesystem::path& tree);

// Makes the tree what the disk would hold after a power cut now: `before` and the records the
// fault library left in `records` (which is then emptied, for the next run).
void cut_power(const std::filesystem::path& tree, const DiskImage& before,
               const std::filesystem::path& records);

#endif
