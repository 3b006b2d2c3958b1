// SPDX-License-Identifier: MIT

#include "disk_model.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Captures a tree before a run, then rebuilds what a disk would hold after a power cut.
// disk_image() walks the tree through record_folder() and files each content under its inode;
// cut_power() lays the run's records over that image, folder by folder. A new image is needed
// before another run, since the rebuilt files get inodes of their own.
ino_t inode_of(const fs::path& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

void record_folder(const fs::path& tree, const fs::path& folder, DiskImage& image)
{
    const std::string relative = folder == tree ? "." : fs::relative(folder, tree).string();
    image.folders[relative] = inode_of(folder);
    std::map<std::string, ino_t>& names = image.names[relative];
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        // Tested first because is_directory() follows links: a link to a folder would be walked as
        // part of the tree.
        if (entry.is_symlink()) {
            continue;
        }
        if (entry.is_directory()) {
            record_folder(tree, entry.path(), image);
        } else if (entry.is_regular_file()) {
            const ino_t inode = inode_of(entry.path());
            names[entry.path().filename().string()] = inode;
            image.files[inode] = {static_cast<unsigned>(entry.status().permissions()),
                                  read_text(entry.path())};
        }
    }
}

} // namespace

DiskImage disk_image(const fs::path& tree)
{
    DiskImage image;
    record_folder(tree, tree, image);
    return image;
}

void cut_power(const fs::path& tree, const DiskImage& before, const fs::path& records)
{
    // Names of one inode stay names of one file: the first made, the others linked to it.
    std::map<ino_t, fs::path> made;
    for (const auto& [relative, inode] : before.folders) {
        const fs::path folder = relative == "." ? tree : tree / relative;
        std::map<std::string, ino_t> names = before.names.at(relative);
        // A folder's record replaces its whole list of names; without one, the old names stand. So
        // inode 34 renamed over banner.txt, once inode 12, shows only if the record has the line
        // "34 banner.txt".
        std::ifstream synced(records / ("d" + std::to_string(inode)));
        if (synced) {
            names.clear();
            std::string line;
            while (std::getline(synced, line)) {
                std::istringstream fields(line);
                unsigned long file = 0;
                fields >> file;
                std::string name;
                // Only the space before the name is skipped, so a name with spaces inside is read
                // whole.
                std::getline(fields >> std::ws, name);
                names[name] = static_cast<ino_t>(file);
            }
        }
        std::map<std::string, std::pair<ino_t, FileState>> files;
        for (const auto& [name, file] : names) {
            const fs::path kept = records / ("i" + std::to_string(file));
            const auto known = before.files.find(file);
            FileState state{0600, ""}; // made in the run and never synced: its data is lost
            // The record wins over the old state, and its own permissions give the file's mode.
            if (fs::exists(kept)) {
                state = {static_cast<unsigned>(fs::status(kept).permissions()), read_text(kept)};
            } else if (known != before.files.end()) {
                state = known->second;
            }
            files[name] = {file, state};
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            if (entry.is_regular_file() && !entry.is_symlink()) {
                fs::remove(entry.path());
            }
        }
        for (const auto& [name, file] : files) {
            // Looked up by the recorded inode, not the rebuilt file's, and across folders, so
            // links between two folders are restored too.
            const auto first = made.find(file.first);
            if (first != made.end()) {
                fs::create_hard_link(first->second, folder / name);
                continue;
            }
            write_text(folder / name, file.second.text);
            fs::permissions(folder / name, fs::perms(file.second.mode));
            made[file.first] = folder / name;
        }
    }
    std::error_code ignored;
    fs::remove_all(records, ignored);
    fs::create_directories(records);
}
