// SPDX-License-Identifier: MIT

#include "file_replacement.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <numeric>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

const char* const journal_header = "globe_tables journal 1\n";
const char* const journal_end = "end\n";
const std::size_t journal_limit = std::size_t{1} << 20;

std::string because(const std::string& what, const std::string& path)
{
    const int error = errno;
    return "cannot " + what + " " + shown_path(path) + ": " + std::strerror(error);
}

bool write_all(int fd, const std::string& text)
{
    const char* at = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (written == 0) {
                errno = EIO;
            }
            return false;
        }
        at += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

std::string folder_of(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The names of a file's copies beside it: ".NAME.new-XXXXXX" and ".NAME.old-XXXXXX".
std::string copy_pattern(const std::string& path, const char* kind)
{
    return folder_of(path) + "/." + name_of(path) + "." + kind + "-XXXXXX";
}

bool sync_folder(const std::string& folder, std::string& problem)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        problem = because("sync the folder", folder);
        if (fd >= 0) {
            ::close(fd);
        }
        return false;
    }
    ::close(fd);
    return true;
}

// Syncs each folder that holds one of `paths` once; false, with the first problem, if any fails.
bool sync_folders_of(const std::vector<std::string>& paths, std::string& problem)
{
    std::set<std::string> folders;
    for (const std::string& path : paths) {
        folders.insert(folder_of(path));
    }
    bool synced = true;
    for (const std::string& folder : folders) {
        std::string failure;
        if (!sync_folder(folder, failure) && synced) {
            problem = failure;
            synced = false;
        }
    }
    return synced;
}

// The file a path names, symbolic links followed; false if it cannot be found.
bool real_path_of(const std::string& path, std::string& real)
{
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) {
        return false;
    }
    real = resolved;
    return true;
}

const char* file_kind(mode_t mode)
{
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "not a regular file";
}

// The copies a run has made and not yet renamed or removed, for the signal handler: fixed
// buffers, since a handler may not allocate.
const int max_copies = 32;
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): a signal handler's state
char copies_to_remove[max_copies][PATH_MAX];
volatile std::sig_atomic_t copy_count = 0;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

extern "C" void remove_copies_and_stop(int signal_number)
{
    for (int i = 0; i < copy_count; ++i) {
        ::unlink(copies_to_remove[i]);
    }
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void remember_copy(const std::string& path)
{
    if (copy_count == 0) {
        std::signal(SIGINT, remove_copies_and_stop);
        std::signal(SIGTERM, remove_copies_and_stop);
    }
    if (copy_count < max_copies && path.size() < PATH_MAX) {
        std::memcpy(copies_to_remove[copy_count], path.c_str(), path.size() + 1);
        copy_count = copy_count + 1;
    }
}

void forget_copies()
{
    copy_count = 0;
}

// SIGINT and SIGTERM wait while the files are replaced: stopped then, the run could not put them
// back; they take effect once the run is done.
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
        sigprocmask(SIG_SETMASK, &before_, nullptr);
    }

  private:
    sigset_t before_{};
};

// Makes a unique name from a "...XXXXXX" pattern without leaving a file of that name.
bool unique_name(std::string& pattern)
{
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    ::unlink(pattern.c_str());
    return true;
}

bool exists(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

struct JournalEntry {
    std::string file;
    std::string new_copy;
    std::string old_copy;
};

// Reads a journal: its entries, and whether it was written to its end.
std::vector<JournalEntry> read_journal(const std::string& text, bool& complete)
{
    std::vector<JournalEntry> entries;
    complete = false;
    if (text.compare(0, std::strlen(journal_header), journal_header) != 0) {
        return entries;
    }
    std::vector<std::string> fields;
    std::string::size_type at = std::strlen(journal_header);
    for (std::string::size_type nul = text.find('\0', at); nul != std::string::npos;
         nul = text.find('\0', at)) {
        fields.push_back(text.substr(at, nul - at));
        at = nul + 1;
    }
    for (std::size_t i = 0; i + 2 < fields.size(); i += 3) {
        entries.push_back({fields[i], fields[i + 1], fields[i + 2]});
    }
    complete = fields.size() % 3 == 0 && text.compare(at, std::string::npos, journal_end) == 0;
    return entries;
}

// Whether `copy` is a name copy_pattern() gives for `file`: ".NAME.KIND-" and six characters,
// in the file's folder.
bool copy_of(const std::string& copy, const std::string& file, const char* kind)
{
    const std::string pattern = copy_pattern(file, kind);
    return copy.size() == pattern.size() &&
           copy.compare(0, pattern.size() - 6, pattern, 0, pattern.size() - 6) == 0 &&
           copy.find('/', pattern.size() - 6) == std::string::npos;
}

// Whether a journal's entry names one of `files` (links followed) and copies of it.
bool journal_entry_allowed(const JournalEntry& entry, const std::vector<std::string>& files)
{
    return std::any_of(files.begin(), files.end(), [&](const std::string& file) {
        std::string real;
        return real_path_of(file, real) && entry.file == real &&
               copy_of(entry.new_copy, entry.file, "new") &&
               copy_of(entry.old_copy, entry.file, "old");
    });
}

// Removes the copies a stopped run left beside `file`; returns how many.
int remove_left_copies(const std::string& file)
{
    std::string real;
    if (!real_path_of(file, real)) {
        return 0;
    }
    const std::string folder = folder_of(real);
    const std::string prefix = "." + name_of(real) + ".";
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const std::string::size_type tail = prefix.size();
        const bool copy =
            name.size() == tail + 10 && name.compare(0, tail, prefix) == 0 &&
            (name.compare(tail, 4, "new-") == 0 || name.compare(tail, 4, "old-") == 0);
        std::string path = folder;
        path += '/';
        path += name;
        if (copy && ::unlink(path.c_str()) == 0) {
            ++removed;
        }
    }
    ::closedir(dir);
    return removed;
}

} // namespace

bool read_bounded_file(const std::string& path, std::size_t limit, std::string& text,
                       std::string& problem)
{
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        problem = because("read", path);
        return false;
    }
    struct stat status {};
    bool good = ::fstat(fd, &status) == 0;
    if (!good) {
        problem = because("read", path);
    } else if (!S_ISREG(status.st_mode)) {
        problem = "cannot read " + shown_path(path) + ": it is " + file_kind(status.st_mode) +
                  ", not a regular file";
        good = false;
    } else if (static_cast<std::size_t>(status.st_size) > limit) {
        problem = "cannot read " + shown_path(path) + ": it has " + std::to_string(status.st_size) +
                  " bytes, more than the " + std::to_string(limit) + " globe_tables reads";
        good = false;
    }
    text.clear();
    char buffer[4096];
    while (good) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            problem = because("read", path);
            good = false;
        } else if (got == 0) {
            break;
        } else if (text.size() + static_cast<std::size_t>(got) > limit) {
            problem = "cannot read " + shown_path(path) + ": it grew past the " +
                      std::to_string(limit) + " bytes globe_tables reads";
            good = false;
        } else {
            text.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    return good;
}

std::string shown_path(const std::string& path)
{
    std::string shown;
    for (const char c : path) {
        const auto code = static_cast<unsigned char>(c);
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (code < 0x20 || code == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", code);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    return shown;
}

TreeLock::~TreeLock()
{
    if (fd_ >= 0) {
        ::close(fd_); // lets go of the lock
    }
}

bool TreeLock::acquire(const std::string& lock_file, int wait_ms, bool reading_only,
                       std::string& problem)
{
    fd_ = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    const bool read_only_tree = fd_ < 0 && (errno == EACCES || errno == EROFS);
    if (read_only_tree) {
        fd_ = ::open(lock_file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd_ < 0 && read_only_tree && reading_only) {
        return true;
    }
    if (fd_ < 0) {
        problem = because("create the lock file", lock_file);
        return false;
    }
    const int step_ms = 50;
    for (int waited = 0;; waited += step_ms) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            problem = because("lock", lock_file);
            return false;
        }
        if (waited >= wait_ms) {
            problem = "another run of globe_tables holds the tree (its lock is " +
                      shown_path(lock_file) + "); try again when it has finished";
            return false;
        }
        ::usleep(step_ms * 1000);
    }
}

FileReplacement::FileReplacement(std::string journal) : journal_(std::move(journal)) {}

FileReplacement::~FileReplacement()
{
    remove_copies();
}

void FileReplacement::remove_copies()
{
    for (Staged& file : staged_) {
        if (!file.renamed && !file.new_copy.empty()) {
            ::unlink(file.new_copy.c_str());
        }
        if (!file.old_copy.empty()) {
            ::unlink(file.old_copy.c_str());
        }
        file.new_copy.clear();
        file.old_copy.clear();
    }
    forget_copies();
}

bool FileReplacement::stage(const std::string& path, const std::string& old_text,
                            const std::string& new_text, std::string& problem)
{
    std::string real;
    if (!real_path_of(path, real)) {
        problem = because("replace", path);
        return false;
    }
    struct stat old_file {};
    if (::lstat(real.c_str(), &old_file) != 0) {
        problem = because("replace", path);
        return false;
    }
    const std::string shown = shown_path(path);
    if (!S_ISREG(old_file.st_mode)) {
        problem = shown + " is " + file_kind(old_file.st_mode) + ": globe_tables replaces only " +
                  "regular files";
        return false;
    }
    if (old_file.st_nlink > 1) {
        problem = shown + " has " + std::to_string(old_file.st_nlink) +
                  " hard links, which replacing it would leave with the old text: give "
                  "globe_tables a copy with one link";
        return false;
    }
    if ((old_file.st_mode & 0222) == 0) {
        problem =
            shown + " is read-only: make it writable (chmod u+w) for globe_tables to change it";
        return false;
    }
    if (::access(real.c_str(), W_OK) != 0) {
        problem = because("change", path) + " (globe_tables writes only files you may write)";
        return false;
    }

    Staged file;
    file.path = path;
    file.real_path = real;
    file.old_text = old_text;
    file.device = old_file.st_dev;
    file.inode = old_file.st_ino;
    std::string copy = copy_pattern(file.real_path, "new");
    const int fd = ::mkstemp(copy.data());
    if (fd < 0) {
        problem = because("create a new file beside", path);
        return false;
    }
    remember_copy(copy);
    file.new_copy = copy;
    staged_.push_back(file);

    // The owner and group stay the old file's: the caller may set them only as root, or to
    // its own user and a group it is in.
    if ((old_file.st_uid != ::geteuid() || old_file.st_gid != ::getegid()) &&
        ::fchown(fd, old_file.st_uid, old_file.st_gid) != 0) {
        problem = because("keep the owner (user " + std::to_string(old_file.st_uid) + ", group " +
                              std::to_string(old_file.st_gid) + ") of",
                          path);
        ::close(fd);
        return false;
    }
    // Permission bits alone: set-user-ID, set-group-ID and sticky are not carried over.
    bool written =
        ::fchmod(fd, old_file.st_mode & 0777) == 0 && write_all(fd, new_text) && ::fsync(fd) == 0;
    if (!written) {
        problem = because("write", copy);
    }
    if (::close(fd) != 0 && written) {
        problem = because("write", copy);
        written = false;
    }
    return written;
}

bool FileReplacement::unchanged_since_read(const Staged& file, std::string& problem)
{
    struct stat now {};
    std::string text;
    std::string unused;
    if (::lstat(file.real_path.c_str(), &now) != 0 || now.st_dev != file.device ||
        now.st_ino != file.inode ||
        !read_bounded_file(file.real_path, file.old_text.size(), text, unused) ||
        text != file.old_text) {
        problem = shown_path(file.path) + " changed while globe_tables ran (another program " +
                  "wrote it); run globe_tables again on the new text";
        return false;
    }
    return true;
}

bool FileReplacement::write_journal(std::string& problem) const
{
    std::string text = journal_header;
    for (const Staged& file : staged_) {
        for (const std::string* field : {&file.real_path, &file.new_copy, &file.old_copy}) {
            text += *field;
            text += '\0';
        }
    }
    text += journal_end;
    const int fd = ::open(journal_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        problem = because("write the journal", journal_);
        return false;
    }
    bool written = write_all(fd, text) && ::fsync(fd) == 0;
    if (!written) {
        problem = because("write the journal", journal_);
    }
    if (::close(fd) != 0 && written) {
        problem = because("write the journal", journal_);
        written = false;
    }
    return written && sync_folder(folder_of(journal_), problem);
}

void FileReplacement::undo()
{
    for (Staged& file : staged_) {
        if (file.renamed && std::rename(file.old_copy.c_str(), file.real_path.c_str()) == 0) {
            file.renamed = false;
            file.old_copy.clear();
        }
    }
}

FileReplacement::Outcome FileReplacement::commit(std::string& problem)
{
    const SignalsHeld held;
    if (!std::all_of(staged_.begin(), staged_.end(),
                     [&](const Staged& file) { return unchanged_since_read(file, problem); })) {
        return Outcome::unchanged;
    }
    // Second names of the old files, which the journal lets the next run find.
    for (Staged& file : staged_) {
        std::string copy = copy_pattern(file.real_path, "old");
        if (!unique_name(copy) || ::link(file.real_path.c_str(), copy.c_str()) != 0) {
            problem = because("keep a copy of", file.path);
            return Outcome::unchanged;
        }
        remember_copy(copy);
        file.old_copy = copy;
    }
    if (!write_journal(problem)) {
        ::unlink(journal_.c_str());
        return Outcome::unchanged;
    }

    for (Staged& file : staged_) {
        if (std::rename(file.new_copy.c_str(), file.real_path.c_str()) != 0) {
            problem = because("rename " + shown_path(file.new_copy) + " over", file.path);
            undo();
            const auto stuck = std::find_if(staged_.begin(), staged_.end(),
                                            [](const Staged& back) { return back.renamed; });
            if (stuck != staged_.end()) {
                // The journal and the copies stay, for the next run to finish the change.
                problem += "; " + shown_path(stuck->path) + " could not be put back either (" +
                           shown_path(journal_) + " is left: the next run of globe_tables " +
                           "finishes the change)";
                forget_copies();
                staged_.clear();
                return Outcome::replaced_unsure;
            }
            remove_copies();
            ::unlink(journal_.c_str());
            problem += "; the files already replaced were put back";
            return Outcome::unchanged;
        }
        file.renamed = true;
    }

    std::vector<std::string> replaced(staged_.size());
    std::transform(staged_.begin(), staged_.end(), replaced.begin(),
                   [](const Staged& file) { return file.real_path; });
    const bool synced = sync_folders_of(replaced, problem);
    remove_copies();
    ::unlink(journal_.c_str());
    std::string unused;
    sync_folder(folder_of(journal_), unused);
    return synced ? Outcome::replaced : Outcome::replaced_unsure;
}

bool FileReplacement::recover(const std::string& journal, const std::vector<std::string>& files,
                              std::string& report)
{
    report.clear();
    std::string problem;
    if (exists(journal)) {
        std::string text;
        if (!read_bounded_file(journal, journal_limit, text, problem)) {
            report = problem;
            return false;
        }
        bool complete = false;
        const std::vector<JournalEntry> entries = read_journal(text, complete);
        // The journal is a file of the tree like any other: it may name only the files a run
        // replaces and their copies, or anyone who can write the tree could have a later run
        // rename or remove files elsewhere.
        if (!std::all_of(entries.begin(), entries.end(), [&](const JournalEntry& entry) {
                return journal_entry_allowed(entry, files);
            })) {
            report = shown_path(journal) + " names files that globe_tables does not change; " +
                     "it is no journal of globe_tables': look at it, and remove it";
            return false;
        }
        std::string names;
        std::vector<std::string> replaced;
        for (const JournalEntry& entry : entries) {
            // A complete journal is written only once every new copy is whole: the stopped run
            // was replacing the files, so the rest are replaced now.
            if (complete && exists(entry.new_copy) &&
                std::rename(entry.new_copy.c_str(), entry.file.c_str()) != 0) {
                report = because("finish the stopped run's replacement of", entry.file);
                return false;
            }
            ::unlink(entry.new_copy.c_str());
            ::unlink(entry.old_copy.c_str());
            names += (names.empty() ? "" : ", ") + shown_path(entry.file);
            replaced.push_back(entry.file);
        }
        sync_folders_of(replaced, problem);
        if (::unlink(journal.c_str()) != 0) {
            report = because("remove the journal", journal);
            return false;
        }
        sync_folder(folder_of(journal), problem);
        report = complete ? "finished the change a stopped run had begun: " + names + " are new"
                          : "a stopped run had not yet replaced any file; removed what it left";
    }
    const int removed =
        std::accumulate(files.begin(), files.end(), 0, [](int sum, const std::string& file) {
            return sum + remove_left_copies(file);
        });
    if (removed > 0) {
        report += (report.empty() ? "" : "; ") + std::string("removed ") + std::to_string(removed) +
                  " new or old copies a stopped run left";
    }
    return true;
}
