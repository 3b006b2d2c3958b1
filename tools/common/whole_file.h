// SPDX-License-Identifier: MIT
//
// The one way the tools write a file: whole or not at all. The new text goes into a temporary
// file beside the target (".NAME.new-XXXXXX"), which is synced, then renamed over the target, and
// the folder is synced. On any failure, and on SIGINT or SIGTERM, the temporary file is removed
// and the target is left as it was; a SIGKILL or a power cut leaves the target whole too, and at
// worst the temporary file, which is_temporary_name() lets the next run recognise.
//
// A replaced file keeps the old one's permission bits (without set-user-ID, set-group-ID and
// sticky), its owner and its group, whatever the folder's set-group-ID bit gives a new file; a new
// file gets the mode the umask allows. Given the text the target had when it was read, the writer
// checks just before the rename that the target still holds it, so that another program's edit is
// never overwritten unseen.
#ifndef WHOLE_FILE_H
#define WHOLE_FILE_H

#include "problem.h"

#include <cstddef>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

// How a write ended.
struct WrittenWhole {
    std::optional<Problem> problem;
    bool replaced = false;      // the target holds the new text (a problem then: its folder's sync)
    bool changed_under = false; // refused: the target no longer holds the text it was read with
};

class WholeFile {
  public:
    WholeFile() = default;
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;
    WholeFile(WholeFile&&) = delete;
    WholeFile& operator=(WholeFile&&) = delete;
    ~WholeFile(); // removes the temporary file unless it was put in place

    // Creates the temporary file beside `name` in the folder open on `folder` (which must stay
    // open until finish()); `shown` names the target in messages.
    std::optional<Problem> create(int folder, const std::string& name, const std::string& shown);

    // The temporary file's descriptor, for a writer of its own (which writes to a dup() of it);
    // -1 before create().
    int descriptor() const
    {
        return fd_;
    }

    // Appends to the temporary file, retrying after a signal and a short write.
    std::optional<Problem> write(const char* data, std::size_t size);

    // Syncs the temporary file and renames it over the target, then syncs the folder. With
    // `expected`, the target must still hold exactly that text (and be the file it was at
    // create()), or nothing is replaced.
    WrittenWhole finish(const std::string* expected = nullptr);

    // Removes the temporary file now, unless it was put in place; the destructor does too.
    void discard();

  private:
    // Gives the temporary file the old file's owner, group and mode (or the umask's), syncs and
    // closes it.
    std::optional<Problem> settle();
    // Whether the target still holds `expected` and is the file it was at create(): nullopt when
    // it is, else a problem, with `changed` set when another program changed it.
    std::optional<Problem> still_as_read(const std::string& expected, bool& changed) const;

    int folder_ = -1;
    int fd_ = -1;
    int slot_ = -1; // in the table the signal handler removes files from
    std::string name_;
    std::string temporary_;
    std::string shown_;
    bool existed_ = false;
    struct stat target_ {};
};

// Writes `text` as the file `name` of the folder open on `folder`, as WholeFile does.
WrittenWhole write_whole_file(int folder, const std::string& name, const std::string& shown,
                              const std::string& text, const std::string* expected = nullptr);

// The same for a file named by a path, its folder opened for the write.
WrittenWhole write_whole_file(const std::string& path, const std::string& text);

// Whether `entry` is a name the writer gives a temporary file of the target `name`.
bool is_temporary_name(const std::string& entry, const std::string& name);

#endif
