// SPDX-License-Identifier: MIT

#include "source_tree.h"

#include "file_io.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The mount that the folder open at `fd` belongs to, where the kernel tells it (Linux 5.8 on).
std::optional<std::uint64_t> mount_of(int fd)
{
    struct statx status {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &status) != 0 ||
        (status.stx_mask & STATX_MNT_ID) == 0) {
        return std::nullopt;
    }
    return status.stx_mnt_id;
}

// The message for a mount point where a file or folder of the tree must be.
Problem mount_point_refused(const std::string& shown)
{
    Problem problem;
    problem.text = shown_path(shown) +
                   " is a mount point (a file or folder mounted there from elsewhere, or another "
                   "file system): globe_tables works only in the tree's own file system";
    return problem;
}

std::string user_name(uid_t user)
{
    const passwd* entry = ::getpwuid(user);
    return entry != nullptr ? std::string(entry->pw_name) : std::to_string(user);
}

} // namespace

Problem symbolic_link_refused(const std::string& shown)
{
    Problem problem;
    problem.text = shown_path(shown) + " is a symbolic link: globe_tables reads and writes only " +
                   "regular files and folders inside the tree, never what a link names";
    return problem;
}

SourceTree::~SourceTree()
{
    for (const auto& folder : folders_) {
        ::close(folder.second);
    }
    if (root_ >= 0) {
        ::close(root_);
    }
}

std::optional<Problem> SourceTree::open(const std::string& root,
                                        const std::vector<uid_t>& trusted_owners)
{
    root_path_ = root;
    root_ = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat status {};
    if (root_ < 0 || ::fstat(root_, &status) != 0) {
        return cannot("open the tree", root);
    }
    root_mount_ = mount_of(root_);
    const uid_t caller = ::geteuid();
    if (status.st_uid != caller && std::find(trusted_owners.begin(), trusted_owners.end(),
                                             status.st_uid) == trusted_owners.end()) {
        const std::string owner = user_name(status.st_uid);
        Problem refused;
        refused.text = "cannot work in " + shown_path(root) + ": it belongs to user " +
                       shown_path(owner) + ", not to you (" + user_name(caller) +
                       "), and a run there would act on what that user wrote; if you trust " +
                       shown_path(owner) + ", give --trust-owner " + shown_path(owner) +
                       " or set GLOBE_TABLES_TRUST_OWNER=" + shown_path(owner);
        return refused;
    }
    return std::nullopt;
}

std::string SourceTree::shown(const std::string& relative) const
{
    if (root_path_ == ".") {
        return relative;
    }
    const bool slash = !root_path_.empty() && root_path_.back() == '/';
    return root_path_ + (slash ? "" : "/") + relative;
}

std::optional<Problem> SourceTree::entry(const std::string& relative, TreeEntry& found)
{
    int folder = root_;
    std::string::size_type start = 0;
    for (std::string::size_type slash = relative.find('/'); slash != std::string::npos;
         slash = relative.find('/', start)) {
        const std::string path = relative.substr(0, slash);
        const auto known = folders_.find(path);
        if (known != folders_.end()) {
            folder = known->second;
        } else {
            const std::string name = relative.substr(start, slash - start);
            const int opened =
                ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (opened < 0) {
                // O_NOFOLLOW with O_DIRECTORY says "not a folder" of a link to one.
                const int error = errno;
                struct stat status {};
                if (error == ELOOP ||
                    (error == ENOTDIR &&
                     ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                     S_ISLNK(status.st_mode))) {
                    return symbolic_link_refused(shown(path));
                }
                errno = error;
                return cannot("open the folder", shown(path));
            }
            // A folder mounted into the tree (a bind mount of a folder elsewhere) is a path out
            // of it that no link check sees.
            if (root_mount_ && mount_of(opened) != root_mount_) {
                ::close(opened);
                errno = EXDEV; // not "not there", for the callers that tell the two apart
                return mount_point_refused(shown(path));
            }
            folders_[path] = opened;
            folder = opened;
        }
        start = slash + 1;
    }
    found.folder = folder;
    found.name = relative.substr(start);
    return std::nullopt;
}

std::optional<Problem> SourceTree::read(const std::string& relative, std::size_t limit,
                                        std::string& text)
{
    TreeEntry file;
    if (std::optional<Problem> problem = entry(relative, file)) {
        // A folder that is not there: the file is not there.
        return errno == ENOENT ? cannot("read", shown(relative)) : problem;
    }
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    const int fd =
        ::openat(file.folder, file.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) {
            return symbolic_link_refused(shown(relative));
        }
        return cannot("read", shown(relative));
    }
    std::optional<Problem> problem = read_bounded(fd, shown(relative), limit, text);
    struct stat status {};
    if (!problem && ::fstat(fd, &status) != 0) {
        problem = cannot("read", shown(relative));
    }
    const std::optional<std::uint64_t> mount = mount_of(fd);
    ::close(fd);
    if (problem) {
        return problem;
    }
    const auto [known, first] =
        read_files_.emplace(std::make_pair(status.st_dev, status.st_ino), relative);
    if (!first && known->second != relative) {
        Problem twice;
        twice.text = shown_path(shown(relative)) + " and " + shown_path(shown(known->second)) +
                     " are one file (two names for it): globe_tables writes each of them in " +
                     "full, so they must be separate files";
        return twice;
    }
    // After the check for a second name, which a file of the tree mounted over another is too.
    if (root_mount_ && mount != root_mount_) {
        return mount_point_refused(shown(relative));
    }
    return std::nullopt;
}
