// SPDX-License-Identifier: MIT
//
// The journal a run of globe_tables keeps while it replaces files: which files it replaces, the
// names of their copies, and how far it has come. Each step is written and synced before the run
// acts on it, so the journal on disk never claims more than is true:
//
//     globe_tables journal 2
//     copies globe/globe.cpp .globe.cpp.new-Ab12Cd .globe.cpp.old-Ef34Gh
//     copies ...                         (one line a file: the file, relative to the tree's
//     planned                             root; its new copy and its old file's second name,
//     ready                               both in the file's own folder)
//     undo
//
// "planned": the copies may exist, no file is replaced yet. "ready": every copy is whole and
// synced, and the files are being replaced; a new copy that is gone has been renamed over its
// file. "undo": a replacement failed and the old files are being put back. A journal cut short
// (a run stopped while writing it) is read as the step before the line it was writing.
#ifndef JOURNAL_FORMAT_H
#define JOURNAL_FORMAT_H

#include <optional>
#include <string>
#include <vector>

struct JournalCopies {
    std::string file;     // relative to the tree's root: "globe/globe.cpp"
    std::string new_copy; // in the file's folder: ".globe.cpp.new-XXXXXX"
    std::string old_copy; // in the file's folder: ".globe.cpp.old-XXXXXX"
};

enum class JournalStep {
    unwritten, // cut short before its list ended: no copy was made yet
    planned,
    ready,
    undo
};

struct Journal {
    JournalStep step = JournalStep::unwritten;
    std::vector<JournalCopies> copies;
};

// The journal's lines up to "planned", for these copies.
std::string planned_journal(const std::vector<JournalCopies>& copies);

// The lines that mark the later steps, appended to the journal.
extern const char* const journal_ready;
extern const char* const journal_undo;

// The name of a copy of `file`: ".NAME.KIND-SUFFIX" (KIND "new" or "old", SUFFIX six letters or
// digits).
std::string copy_name(const std::string& file, const char* kind, const std::string& suffix);

// Reads a journal. Returns what is wrong with it if it is not one globe_tables writes: a line out
// of place, a file named outside the tree ("/", "..", ""), a copy that is not named for its file,
// or a file named twice.
std::optional<std::string> read_journal(const std::string& text, Journal& journal);

#endif
