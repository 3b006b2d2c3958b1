// SPDX-License-Identifier: MIT

#include "source_tree.h"

#include "file_io.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The mount that the file open at `fd` belongs to, where the kernel tells it: statx (Linux 5.8
// on), else name_to_handle_at, which a seccomp filter or an older kernel may leave.
std::optional<std::uint64_t> mount_of(int fd)
{
    struct statx status {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &status) == 0 &&
        (status.stx_mask & STATX_MNT_ID) != 0) {
        return status.stx_mnt_id;
    }
    alignas(file_handle) unsigned char storage[sizeof(file_handle) + MAX_HANDLE_SZ] = {};
    auto* handle = reinterpret_cast<file_handle*>(storage); // NOLINT(*-reinterpret-cast)
    handle->handle_bytes = MAX_HANDLE_SZ;
    int mount = 0;
    if (::name_to_handle_at(fd, "", handle, &mount, AT_EMPTY_PATH) == 0) {
        return static_cast<std::uint64_t>(mount);
    }
    return std::nullopt;
}

// The message for a mount point where a file or folder of the tree must be.
Problem mount_point_refused(const std::string& shown)
{
    return problem_of(shown_path(shown) +
                      " is a mount point (a file or folder mounted there from elsewhere, or "
                      "another file system): globe_tables works only in the tree's own file "
                      "system");
}

// Opens the folder at `path` without following a symbolic link in any of its components:
// openat2's RESOLVE_NO_SYMLINKS where the kernel has it (Linux 5.6 on), else one component at a
// time with O_NOFOLLOW. Returns -1 with errno set, ELOOP for a link.
int open_without_links(const std::string& path)
{
    struct open_how how {};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const long opened = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
    if (opened >= 0 || (errno != ENOSYS && errno != EPERM && errno != E2BIG)) {
        return static_cast<int>(opened);
    }
    int folder =
        ::open(!path.empty() && path[0] == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (std::string::size_type start = 0; folder >= 0 && start < path.size();) {
        std::string::size_type slash = path.find('/', start);
        slash = slash == std::string::npos ? path.size() : slash;
        const std::string name = path.substr(start, slash - start);
        start = slash + 1;
        if (name.empty()) {
            continue;
        }
        const int next =
            ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat status {};
        const int error = errno;
        if (next < 0 && error == ENOTDIR &&
            ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(status.st_mode)) {
            errno = ELOOP; // O_NOFOLLOW with O_DIRECTORY says "not a folder" of a link
        } else {
            errno = error;
        }
        const int kept = errno;
        ::close(folder);
        errno = kept;
        folder = next;
    }
    return folder;
}

// The path of the folder open at `fd`, for messages.
std::string path_of(int fd)
{
    char path[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length))
                      : std::string("a folder above it");
}

std::string user_name(uid_t user)
{
    const passwd* entry = ::getpwuid(user);
    return entry != nullptr ? std::string(entry->pw_name) : std::to_string(user);
}

} // namespace

Problem symbolic_link_refused(const std::string& shown)
{
    return problem_of(shown_path(shown) + " is a symbolic link: globe_tables reads and writes " +
                      "only regular files and folders inside the tree, never what a link names");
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
    root_ = open_without_links(root);
    struct stat status {};
    if (root_ < 0 && errno == ELOOP) {
        return problem_of("cannot work in " + shown_path(root) + ": a folder on its path is a " +
                          "symbolic link, and globe_tables follows none (give the path without "
                          "it)");
    }
    if (root_ < 0 || ::fstat(root_, &status) != 0) {
        return cannot("open the tree", root);
    }
    root_device_ = status.st_dev;
    root_mount_ = mount_of(root_);
    const uid_t caller = ::geteuid();
    const auto trusted = [&](uid_t user) {
        return user == 0 || user == caller ||
               std::find(trusted_owners.begin(), trusted_owners.end(), user) !=
                   trusted_owners.end();
    };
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
    // Whoever may write a folder above the root may put another tree in the root's place, as
    // OpenSSH's StrictModes knows: each must belong to root, the caller or a trusted owner, and
    // be writable by no one else, unless its sticky bit keeps others from moving what is not
    // theirs.
    struct stat child = status;
    for (int folder = ::openat(root_, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);;) {
        struct stat parent {};
        if (folder < 0 || ::fstat(folder, &parent) != 0) {
            const Problem problem = cannot("check the folders above", root);
            if (folder >= 0) {
                ::close(folder);
            }
            return problem;
        }
        const bool others_write = (parent.st_mode & 022) != 0 &&
                                  ((parent.st_mode & S_ISVTX) == 0 || !trusted(child.st_uid));
        if (!trusted(parent.st_uid) || others_write) {
            const std::string above = path_of(folder);
            ::close(folder);
            Problem refused;
            refused.text =
                "cannot work in " + shown_path(root) + ": the folder " + shown_path(above) +
                " above it may be written by " +
                (trusted(parent.st_uid) ? std::string("other users")
                                        : "user " + shown_path(user_name(parent.st_uid))) +
                ", who could put another tree in its place; globe_tables works only "
                "where every folder above the tree belongs to root, you or a trusted "
                "owner and no one else may write it";
            return refused;
        }
        if (parent.st_dev == child.st_dev && parent.st_ino == child.st_ino) {
            ::close(folder);
            break; // the file system's root is its own parent
        }
        child = parent;
        const int up = ::openat(folder, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = up;
    }
    return std::nullopt;
}

std::optional<Problem> SourceTree::outside_mount(int fd, const std::string& shown) const
{
    // The mount where the kernel tells it; else the file system, which is all an older kernel
    // or a filter leaves to compare; and a file whose place cannot be told is refused.
    const std::optional<std::uint64_t> mount = root_mount_ ? mount_of(fd) : std::nullopt;
    if (mount) {
        return *mount == *root_mount_ ? std::nullopt
                                      : std::optional<Problem>(mount_point_refused(shown));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return cannot("tell the file system of", shown);
    }
    return status.st_dev == root_device_ ? std::nullopt
                                         : std::optional<Problem>(mount_point_refused(shown));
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
            if (std::optional<Problem> outside = outside_mount(opened, shown(path))) {
                ::close(opened);
                errno = EXDEV; // not "not there", for the callers that tell the two apart
                return outside;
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
    std::optional<Problem> outside = problem ? std::nullopt : outside_mount(fd, shown(relative));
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
    return outside;
}
