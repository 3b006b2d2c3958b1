// SPDX-License-Identifier: MIT
//
// The steps of a replacement as its journal names them, taken on disk and shared by the run that
// replaces files and the next run, which finishes or undoes what a stopped one left: finishing
// (roll_forward), undoing (roll_back) or discarding a change, marking and cutting the journal,
// and syncing the folders. Each step is written so that, stopped anywhere, it can be taken again.
#ifndef JOURNAL_STEPS_H
#define JOURNAL_STEPS_H

#include "journal_format.h"
#include "problem.h"
#include "source_tree.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// How a commit() or a recover() left the tree.
enum class TreeOutcome {
    unchanged,    // every file is old: nothing was replaced (or every replacement put back)
    replaced,     // every file is new
    replaced_but, // every file is new, but a step after failed: the next run finishes it
    part_replaced // some files may be new, some old: the next run finishes or undoes the change
};

struct Replacement {
    TreeOutcome outcome = TreeOutcome::unchanged;
    std::optional<Problem> problem; // what failed; for an outcome other than replaced
    std::string report;             // recover(): what it did, empty if there was nothing to do
};

// A file the journal names, with its folder open.
struct ReplacementStep {
    JournalCopies names;
    TreeEntry entry;
};

// The most a journal may hold.
extern const std::size_t journal_limit;

// Whether a copy is there; `unknown` when it cannot be told (errno says why), which a step never
// takes for either.
enum class Presence { absent, regular_file, other, unknown };
Presence presence(int folder, const std::string& name);

// A copy's path as messages show it: beside its file.
std::string copy_path(const SourceTree& tree, const std::string& file, const std::string& copy);

// A problem of that text, not of a file.
Problem problem_saying(std::string text);

// Adds what the outcome means for the tree to a problem.
Replacement ended(TreeOutcome outcome, Problem problem, const std::string& meaning);

bool remove_if_there(int folder, const std::string& name);

// Syncs each folder that holds a file of `steps`, once.
std::optional<Problem> sync_folders(const SourceTree& tree,
                                    const std::vector<ReplacementStep>& steps);

// Removes one copy (`kind`: the new or the old) of each file, where it is there.
std::optional<Problem> remove_copies(const SourceTree& tree,
                                     const std::vector<ReplacementStep>& steps,
                                     std::string JournalCopies::*kind);

// The journal's own steps: removed for good, a line appended and synced, cut back to `size`
// bytes and synced, and the step it names on disk (nothing if it cannot be read).
std::optional<Problem> remove_journal(const SourceTree& tree, const std::string& journal);
std::optional<Problem> append_to_journal(const SourceTree& tree, const std::string& journal,
                                         const char* line);
bool cut_journal(const SourceTree& tree, const std::string& journal, std::size_t size);
std::optional<JournalStep> step_on_disk(const SourceTree& tree, const std::string& journal);

// Opens the journal to read it: a symbolic link in its place fails with ELOOP, and a FIFO is
// opened without waiting for a writer. Returns the descriptor, or -1 with errno set.
int open_journal_to_read(const SourceTree& tree, const std::string& journal);

// Whether a "ready" journal's change can be finished (nothing if it cannot be told).
std::optional<bool> can_finish(const std::vector<ReplacementStep>& steps);

// Before "ready": removes the copies, then the journal.
std::optional<Problem> discard(const SourceTree& tree, const std::string& journal,
                               const std::vector<ReplacementStep>& steps);

// After "ready": renames the new copies still there over their files, syncs, removes the old
// files' second names and the journal.
Replacement roll_forward(const SourceTree& tree, const std::string& journal,
                         const std::vector<ReplacementStep>& steps);

// After "undo": puts the old files back, removes the copies, syncs, removes the journal.
Replacement roll_back(const SourceTree& tree, const std::string& journal,
                      const std::vector<ReplacementStep>& steps);

// Does what a journal at `step` asks, and says what it did.
Replacement follow_journal(const SourceTree& tree, const std::string& journal, JournalStep step,
                           const std::vector<ReplacementStep>& steps);

#endif
