// SPDX-License-Identifier: MIT
//
// Reading files of bounded size, locking a source tree, and replacing several of its files so
// that, whatever fails or stops the run, every one of them is either wholly old or wholly new.
#ifndef FILE_REPLACEMENT_H
#define FILE_REPLACEMENT_H

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

// Reads the whole of a regular file of at most `limit` bytes into `text`. Anything else (a FIFO,
// a device, a folder, a larger file) is refused at once, without reading it; on failure returns
// false with `problem` saying why.
bool read_bounded_file(const std::string& path, std::size_t limit, std::string& text,
                       std::string& problem);

// The path as messages show it: control characters escaped ("\n", "\x1b"), so that a file name
// cannot write to the terminal.
std::string shown_path(const std::string& path);

// An exclusive lock on a tree, held from acquire() to the object's end. Only runs of the programs
// that take the same lock wait for each other.
class TreeLock {
  public:
    TreeLock() = default;
    TreeLock(const TreeLock&) = delete;
    TreeLock& operator=(const TreeLock&) = delete;
    TreeLock(TreeLock&&) = delete;
    TreeLock& operator=(TreeLock&&) = delete;
    ~TreeLock();

    // Takes the lock file's lock, waiting up to `wait_ms` for another holder to let go. A run
    // that only reads (`reading_only`) may go on unlocked in a tree it cannot write, where no
    // run can change anything either.
    bool acquire(const std::string& lock_file, int wait_ms, bool reading_only,
                 std::string& problem);

  private:
    int fd_ = -1;
};

// New texts for existing files, replaced all together or not at all.
//
// stage() checks that a file can be replaced safely (a regular file with one link, writable by
// the caller; a symbolic link is followed to the file it names) and writes the new text in full
// to a new file beside it, synced, with the old file's permission bits (without set-user-ID,
// set-group-ID and sticky), owner and group. commit() then checks that every file still holds
// the text that was read, writes a journal naming each file with its old and new copy, renames
// the new copies over the files and syncs their folders. A failure midway puts the old files back;
// a run stopped midway (killed) leaves the journal, and recover() in the next run finishes it.
// New copies are removed when a run fails, and on SIGINT and SIGTERM before commit().
class FileReplacement {
  public:
    enum class Outcome {
        replaced,       // every file is new
        unchanged,      // every file is old: nothing was replaced
        replaced_unsure // every file is new, but a folder could not be synced (said in problem)
    };

    explicit FileReplacement(std::string journal);
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    FileReplacement(FileReplacement&&) = delete;
    FileReplacement& operator=(FileReplacement&&) = delete;
    ~FileReplacement(); // removes the copies not yet renamed

    // `old_text` is the text the file had when it was read.
    bool stage(const std::string& path, const std::string& old_text, const std::string& new_text,
               std::string& problem);
    Outcome commit(std::string& problem);

    // Finishes the replacement a stopped run left in `journal`, or removes what it left before it
    // had replaced anything; also removes the new and old copies a stopped run left beside
    // `files`. Returns false if it cannot; `report` says what it did, empty when there was
    // nothing to do.
    static bool recover(const std::string& journal, const std::vector<std::string>& files,
                        std::string& report);

  private:
    struct Staged {
        std::string path;      // as given, for messages
        std::string real_path; // the file itself, links followed
        std::string old_text;
        std::string new_copy; // beside real_path
        std::string old_copy; // a second name of the old file, made by commit()
        dev_t device = 0;
        ino_t inode = 0;
        bool renamed = false;
    };

    static bool unchanged_since_read(const Staged& file, std::string& problem);
    bool write_journal(std::string& problem) const;
    void undo();
    void remove_copies();

    std::string journal_;
    std::vector<Staged> staged_;
};

#endif
