// SPDX-License-Identifier: MIT

#include "whole_file.h"

#include "file_io.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace {

// Shared by WholeFile::create, which builds names with it, and is_temporary_name, which recognises
// them. The 5 in create's length check is the length of this text.
const char* const temporary_infix = ".new-";
const std::size_t suffix_length = 6;
const char suffix_letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// The temporary files being written, in fixed slots, since the signal handler may not allocate.
const int most_temporaries = 4;
// One slot per temporary file on disk. `folder` is the caller's descriptor and must stay open
// while `used` is set, because the handler unlinks `name` relative to it.
struct Temporary {
    volatile std::sig_atomic_t used;
    int folder;
    char name[NAME_MAX + 1];
};
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): a signal handler's state
Temporary temporaries[most_temporaries];
bool handler_installed = false;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

extern "C" void remove_temporaries_and_stop(int signal_number)
{
    for (Temporary& temporary : temporaries) {
        if (temporary.used != 0) {
            ::unlinkat(temporary.folder, temporary.name, 0);
        }
    }
    // With the default action back in place, raising the signal again ends the process by that
    // signal, so its parent sees an interrupted program and not an ordinary exit.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// SIGINT and SIGTERM wait while this lives, so that the handler's table and the disk agree.
class SignalsHeld {
  public:
    SignalsHeld()
    {
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        sigprocmask(SIG_BLOCK, &signals, &before_);
    }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
    SignalsHeld(SignalsHeld&&) = delete;
    SignalsHeld& operator=(SignalsHeld&&) = delete;
    ~SignalsHeld()
    {
        // The earlier mask is put back instead of unblocking the two signals, so holds can nest:
        // when finish fails, discard's own hold ends without releasing the one finish still has.
        sigprocmask(SIG_SETMASK, &before_, nullptr);
    }

  private:
    sigset_t before_{};
};

std::string random_suffix()
{
    static std::mt19937 generator{std::random_device{}()};
    // The bounds are inclusive and sizeof counts the terminating null: 62 letters make a size of
    // 63 and indexes 0 to 61.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof suffix_letters - 2);
    std::string suffix(suffix_length, ' ');
    std::generate(suffix.begin(), suffix.end(), [&] { return suffix_letters[pick(generator)]; });
    return suffix;
}

} // namespace

bool is_temporary_name(const std::string& entry, const std::string& name)
{
    // For the name "a.h" the start is ".a.h.new-", 9 characters, so an entry matches only if it is
    // 15 long and its last 6 are all from suffix_letters.
    const std::string start = "." + name + temporary_infix;
    return entry.size() == start.size() + suffix_length &&
           entry.compare(0, start.size(), start) == 0 &&
           entry.find_first_not_of(suffix_letters, start.size()) == std::string::npos;
}

WholeFile::~WholeFile()
{
    // Does nothing after a successful finish, which leaves neither an open descriptor nor a slot;
    // on an early return it removes the temporary file.
    discard();
}

void WholeFile::discard()
{
    const SignalsHeld held;
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // Tested apart from the descriptor, because settle closes the file while its name and slot are
    // still in use.
    if (slot_ >= 0) {
        ::unlinkat(folder_, temporary_.c_str(), 0);
        temporaries[slot_].used = 0;
        slot_ = -1;
    }
}

std::optional<Problem> WholeFile::create(int folder, const std::string& name,
                                         const std::string& shown)
{
    folder_ = folder;
    name_ = name;
    shown_ = shown;
    existed_ = ::fstatat(folder, name.c_str(), &target_, AT_SYMLINK_NOFOLLOW) == 0;
    // ENOENT just means that a new file will be made; with any other error it is unknown what
    // stands there, so nothing is replaced.
    if (!existed_ && errno != ENOENT) {
        return cannot("replace", shown);
    }
    if (existed_ && S_ISLNK(target_.st_mode)) {
        existed_ = false; // the rename replaces the link itself, a new file in its place
    } else if (existed_ && !S_ISREG(target_.st_mode)) {
        return problem_of("cannot replace " + shown_path(shown) + ": it is " +
                          file_kind(target_.st_mode) + ", not a regular file");
    }
    // Held from before the file exists until its slot is filled, so that a signal cannot end the
    // process while a temporary file is on disk that the handler does not know of.
    const SignalsHeld held;
    Temporary* const free_slot = std::find_if(std::begin(temporaries), std::end(temporaries),
                                              [](const Temporary& slot) { return slot.used == 0; });
    // The temporary name adds a dot, the infix and the suffix, 12 characters in all. This check
    // also ensures that the name and its null fit the slot's array.
    if (free_slot == std::end(temporaries) || name.size() + 1 + 5 + suffix_length > NAME_MAX) {
        errno = ENAMETOOLONG;
        return cannot("create a new file beside", shown);
    }
    // A free name now; O_EXCL fails rather than take another's file made meanwhile.
    for (int tries = 0; tries < 100 && fd_ < 0; ++tries) {
        temporary_ = "." + name + temporary_infix + random_suffix();
        // Mode 0600 keeps the unfinished contents to the owner until settle sets the final mode.
        fd_ = ::openat(folder, temporary_.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only a name already taken is worth another random suffix; other errors end the loop with
        // errno intact for the message.
        if (fd_ < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd_ < 0) {
        return cannot("create a new file beside", shown);
    }
    if (!handler_installed) {
        std::signal(SIGINT, remove_temporaries_and_stop);
        std::signal(SIGTERM, remove_temporaries_and_stop);
        handler_installed = true;
    }
    slot_ = static_cast<int>(free_slot - std::begin(temporaries));
    free_slot->folder = folder;
    std::memcpy(free_slot->name, temporary_.c_str(), temporary_.size() + 1);
    free_slot->used = 1;
    return std::nullopt;
}

std::optional<Problem> WholeFile::write(const char* data, std::size_t size)
{
    if (fd_ < 0 || !write_all(fd_, std::string(data, size))) {
        return cannot("write", shown_);
    }
    return std::nullopt;
}

std::optional<Problem> WholeFile::settle()
{
    struct stat made {};
    if (::fstat(fd_, &made) != 0) {
        return cannot("write", shown_);
    }
    mode_t mode = 0;
    if (existed_) {
        // The owner and group stay the old file's, whatever the folder gave the new one: the
        // caller may set them only as root, or to its own user and a group it is in.
        if ((made.st_uid != target_.st_uid || made.st_gid != target_.st_gid) &&
            ::fchown(fd_, target_.st_uid, target_.st_gid) != 0) {
            return cannot("keep the owner (user " + std::to_string(target_.st_uid) + ", group " +
                              std::to_string(target_.st_gid) + ") of",
                          shown_);
        }
        // Only the permission bits carry over; set-user-ID, set-group-ID and sticky bits do not.
        mode = target_.st_mode & 0777;
    } else {
        // umask can only be read by setting it, so it is set to 0 and put back at once. A mask of
        // 022 then gives the new file mode 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // The contents are synced before finish renames the file, so that the name does not come to
    // stand for data that has not reached the disk.
    if (::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0) {
        return cannot("write", shown_);
    }
    // A failed close can be a failed write that the file system reported late.
    const int closed = ::close(fd_);
    // Cleared whatever close returned, so that discard does not close the same number again.
    fd_ = -1;
    if (closed != 0) {
        return cannot("write", shown_);
    }
    return std::nullopt;
}

std::optional<Problem> WholeFile::still_as_read(const std::string& expected, bool& changed) const
{
    // A file gone, another in its place or other bytes are a change; a call that fails is its own
    // error, which says nothing of another program.
    struct stat now {};
    const bool there = ::fstatat(folder_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
    if (!there && errno != ENOENT) {
        return cannot("read", shown_);
    }
    // Device, inode and size are compared first, and the file is read only when they agree. A
    // target that was absent or a symbolic link at create counts as changed here.
    bool same = there && existed_ && now.st_dev == target_.st_dev && now.st_ino == target_.st_ino &&
                static_cast<std::size_t>(now.st_size) == expected.size();
    if (same) {
        // The name may have been given to a link or a FIFO since the fstatat: O_NOFOLLOW refuses
        // the first and O_NONBLOCK avoids waiting on the second.
        const int fd =
            ::openat(folder_, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            return cannot("read", shown_);
        }
        std::string text;
        std::optional<Problem> unread = read_bounded(fd, shown_, expected.size(), text);
        ::close(fd);
        if (unread) {
            return unread;
        }
        same = text == expected;
    }
    if (!same) {
        changed = true;
        return problem_of(shown_path(shown_) + " changed since it was read " +
                          "(another program wrote it)");
    }
    return std::nullopt;
}

WrittenWhole WholeFile::finish(const std::string* expected)
{
    WrittenWhole done;
    // The Problem is built before discard runs, so the close and unlink there cannot disturb the
    // errno it reports.
    const auto failed = [&](Problem problem) {
        discard();
        done.problem = std::move(problem);
        return done;
    };
    if (fd_ < 0) {
        return failed(problem_of("cannot write " + shown_path(shown_) + ": not created"));
    }
    if (std::optional<Problem> problem = settle()) {
        return failed(*problem);
    }
    // From the comparison to the freeing of the slot no SIGINT or SIGTERM is delivered, so the
    // handler does not run with the rename done and the slot still marked used.
    const SignalsHeld held;
    if (expected != nullptr) {
        if (std::optional<Problem> problem = still_as_read(*expected, done.changed_under)) {
            return failed(*problem);
        }
    }
    // Both names are in one folder, so the rename swaps the file in one step and a reader opens
    // either the old contents or the new.
    if (::renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0) {
        return failed(cannot("replace", shown_));
    }
    temporaries[slot_].used = 0;
    slot_ = -1;
    done.replaced = true;
    // Syncing the folder makes the rename itself durable. A failure here comes back with
    // `replaced` already true, since the new file is in place.
    if (::fsync(folder_) != 0) {
        done.problem = cannot("sync the folder of", shown_);
    }
    return done;
}

WrittenWhole write_whole_file(int folder, const std::string& name, const std::string& shown,
                              const std::string& text, const std::string* expected)
{
    // On the early returns below, this object's destructor removes the temporary file.
    WholeFile file;
    if (std::optional<Problem> problem = file.create(folder, name, shown)) {
        return {problem, false, false};
    }
    if (std::optional<Problem> problem = file.write(text.data(), text.size())) {
        return {problem, false, false};
    }
    return file.finish(expected);
}

WrittenWhole write_whole_file(const std::string& path, const std::string& text)
{
    const std::size_t slash = path.rfind('/');
    // The slash stays with the folder so that "/x" gives "/" and not an empty name; "a/b" gives
    // "a/" and "b", and a bare "x" gives ".".
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return {cannot("create a new file beside", path), false, false};
    }
    // The descriptor is closed only after this call, as WholeFile uses it without owning it.
    WrittenWhole done = write_whole_file(fd, name, path, text);
    ::close(fd);
    return done;
}
