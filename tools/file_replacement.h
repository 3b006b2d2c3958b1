// SPDX-License-Identifier: MIT
//
// Replacing several files of a source tree so that, whatever fails or stops the run, even a power
// cut, every one of them ends wholly old or wholly new, and the next run finishes or undoes what a
// stopped one left, guided by the journal.
//
// stage() checks a file (a regular file of the tree with one link, writable by the caller) and
// keeps its new text. commit() then writes the journal's plan and syncs it; writes each new copy
// beside its file, with the old file's permission bits (without set-user-ID, set-group-ID and
// sticky), owner and group, and syncs it; gives each old file a second name; syncs the folders;
// checks that every file still holds the text that was read; marks the journal "ready"; renames
// the new copies over the files; removes the old files' second names; syncs the folders; removes
// the journal (journal_steps.h takes these last steps, for the next run too). A rename that fails
// puts the files already replaced back, after marking the journal "undo". SIGINT and SIGTERM
// remove what the run made before "ready", and wait after it.
#ifndef FILE_REPLACEMENT_H
#define FILE_REPLACEMENT_H

#include "journal_steps.h"
#include "problem.h"
#include "source_tree.h"

#include <cstddef>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class FileReplacement {
  public:
    // `journal` is the journal's path relative to the tree's root.
    FileReplacement(SourceTree& tree, std::string journal);
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    FileReplacement(FileReplacement&&) = delete;
    FileReplacement& operator=(FileReplacement&&) = delete;
    ~FileReplacement(); // removes what the run made and the journal does not keep

    // `old_text` is the text the file had when it was read.
    std::optional<Problem> stage(const std::string& file, const std::string& old_text,
                                 const std::string& new_text);
    Replacement commit();

    // Finishes or undoes what a stopped run left, as its journal says, before anything else is
    // read. `files` are the files a run may replace: a journal that names others is refused.
    static Replacement recover(SourceTree& tree, const std::string& journal,
                               const std::vector<std::string>& files);

  private:
    struct Staged {
        JournalCopies names;
        TreeEntry entry;
        std::string old_text;
        std::string new_text;
        dev_t device = 0;
        ino_t inode = 0;
        mode_t mode = 0;
        uid_t owner = 0;
        gid_t group = 0;
    };

    std::optional<Problem> choose_copy_names(Staged& file) const;
    std::optional<Problem> write_copies();
    Replacement put_back(const Problem& failed, const std::vector<ReplacementStep>& steps) const;
    std::optional<Problem> unchanged_since_read(const Staged& file) const;

    SourceTree& tree_;
    std::string journal_;
    std::vector<Staged> staged_;
    std::size_t planned_size_ = 0; // of the journal, up to its plan's end
};

#endif
