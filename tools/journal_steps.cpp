// SPDX-License-Identifier: MIT

#include "journal_steps.h"

#include "file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

using Step = ReplacementStep;

std::string folder_part(const std::string& file)
{
    const std::string::size_type slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

std::string folder_shown(const SourceTree& tree, const std::string& file)
{
    const std::string folder = folder_part(file);
    return folder.empty() ? tree.shown(".") : tree.shown(folder.substr(0, folder.size() - 1));
}

std::string file_list(const SourceTree& tree, const std::vector<Step>& steps)
{
    std::string names;
    for (const Step& step : steps) {
        names += (names.empty() ? "" : ", ") + shown_path(tree.shown(step.names.file));
    }
    return names;
}

} // namespace

const std::size_t journal_limit = std::size_t{64} << 10;

// A copy's path as messages show it: beside its file.
std::string copy_path(const SourceTree& tree, const std::string& file, const std::string& copy)
{
    return tree.shown(folder_part(file) + copy);
}

Problem problem_saying(std::string text)
{
    Problem problem;
    problem.text = std::move(text);
    return problem;
}

// Adds what the outcome means for the tree to a problem.
Replacement ended(TreeOutcome outcome, Problem problem, const std::string& meaning)
{
    problem.text += "; " + meaning;
    return {outcome, problem, {}};
}

Presence presence(int folder, const std::string& name)
{
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? Presence::absent : Presence::unknown;
    }
    return S_ISREG(status.st_mode) ? Presence::regular_file : Presence::other;
}

bool remove_if_there(int folder, const std::string& name)
{
    return ::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT;
}

// Syncs each folder that holds a file of `steps`, once.
std::optional<Problem> sync_folders(const SourceTree& tree, const std::vector<Step>& steps)
{
    std::set<int> synced;
    for (const Step& step : steps) {
        if (synced.insert(step.entry.folder).second && ::fsync(step.entry.folder) != 0) {
            return cannot("sync the folder", folder_shown(tree, step.names.file));
        }
    }
    return std::nullopt;
}

// Removes the journal, for good.
std::optional<Problem> remove_journal(const SourceTree& tree, const std::string& journal)
{
    if (!remove_if_there(tree.root(), journal)) {
        return cannot("remove the journal", tree.shown(journal));
    }
    if (::fsync(tree.root()) != 0) {
        return cannot("sync the folder", tree.shown("."));
    }
    return std::nullopt;
}

namespace {

// Opens the journal to write it, if it is still a regular file: another program that can write
// the tree's root may have put a FIFO in its place, whose open would wait for a reader for ever
// while the run holds the tree and SIGINT and SIGTERM.
int open_journal_to_write(const SourceTree& tree, const std::string& journal, int flags)
{
    const int fd = ::openat(tree.root(), journal.c_str(),
                            O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | flags);
    if (fd < 0) {
        return fd;
    }
    struct stat status {};
    const bool read = ::fstat(fd, &status) == 0;
    if (!read || !S_ISREG(status.st_mode)) {
        const int error = read ? EINVAL : errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace

std::optional<Problem> append_to_journal(const SourceTree& tree, const std::string& journal,
                                         const char* line)
{
    const int fd = open_journal_to_write(tree, journal, O_APPEND);
    if (fd < 0) {
        return cannot("write the journal", tree.shown(journal));
    }
    return write_sync_close(fd, line, "write the journal", tree.shown(journal));
}

// Cuts the journal back to `size` bytes, its length before a line whose sync failed, so that what
// it says is what was synced, and syncs it.
bool cut_journal(const SourceTree& tree, const std::string& journal, std::size_t size)
{
    const int fd = open_journal_to_write(tree, journal, 0);
    if (fd < 0) {
        return false;
    }
    const bool cut = ::ftruncate(fd, static_cast<off_t>(size)) == 0 && ::fsync(fd) == 0;
    return ::close(fd) == 0 && cut;
}

int open_journal_to_read(const SourceTree& tree, const std::string& journal)
{
    return ::openat(tree.root(), journal.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

// The step the journal on disk names, if it can be read: after a failed write, what the next run
// will act on.
std::optional<JournalStep> step_on_disk(const SourceTree& tree, const std::string& journal)
{
    const int fd = open_journal_to_read(tree, journal);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string text;
    const std::optional<Problem> unread = read_bounded(fd, journal, journal_limit, text);
    ::close(fd);
    Journal read;
    if (unread || read_journal(text, read)) {
        return std::nullopt;
    }
    return read.step;
}

// Removes one copy (`kind`: the new or the old) of each file, where it is there; the problem of
// the first that cannot be removed.
std::optional<Problem> remove_copies(const SourceTree& tree, const std::vector<Step>& steps,
                                     std::string JournalCopies::*kind)
{
    // Each is tried, so that as few as can be are left when one cannot go.
    std::optional<Problem> first;
    for (const Step& step : steps) {
        if (!remove_if_there(step.entry.folder, step.names.*kind) && !first) {
            first = cannot("remove", copy_path(tree, step.names.file, step.names.*kind));
        }
    }
    return first;
}

// Whether a "ready" journal's change can be finished: every file is either replaced already or has
// its new copy. A file that still is its old file (the same as its second name) without a new copy
// cannot be: a run that gave up before replacing anything removed its new copies first.
std::optional<bool> can_finish(const std::vector<Step>& steps)
{
    for (const Step& step : steps) {
        struct stat file {};
        struct stat old_file {};
        const Presence new_copy = presence(step.entry.folder, step.names.new_copy);
        if (new_copy == Presence::unknown) {
            return std::nullopt;
        }
        if (new_copy != Presence::absent) {
            continue;
        }
        if (::fstatat(step.entry.folder, step.names.old_copy.c_str(), &old_file,
                      AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                return std::nullopt;
            }
            continue; // replaced, and its second name removed
        }
        if (::fstatat(step.entry.folder, step.entry.name.c_str(), &file, AT_SYMLINK_NOFOLLOW) ==
                0 &&
            file.st_dev == old_file.st_dev && file.st_ino == old_file.st_ino) {
            return false;
        }
    }
    return true;
}

// Before "ready": removes the copies, then the journal that names them.
std::optional<Problem> discard(const SourceTree& tree, const std::string& journal,
                               const std::vector<Step>& steps)
{
    std::optional<Problem> problem = remove_copies(tree, steps, &JournalCopies::new_copy);
    if (!problem) {
        problem = remove_copies(tree, steps, &JournalCopies::old_copy);
    }
    if (!problem) {
        problem = sync_folders(tree, steps);
    }
    return problem ? problem : remove_journal(tree, journal);
}

// After "ready": renames every new copy still there over its file (a copy that is gone was
// renamed already), syncs, then removes the old files' second names and the journal.
Replacement roll_forward(const SourceTree& tree, const std::string& journal,
                         const std::vector<Step>& steps)
{
    for (const Step& step : steps) {
        const Presence new_copy = presence(step.entry.folder, step.names.new_copy);
        if (new_copy == Presence::absent) {
            continue;
        }
        if (new_copy == Presence::unknown ||
            ::renameat(step.entry.folder, step.names.new_copy.c_str(), step.entry.folder,
                       step.entry.name.c_str()) != 0) {
            const std::string copy = copy_path(tree, step.names.file, step.names.new_copy);
            return {TreeOutcome::part_replaced,
                    cannot("rename " + shown_path(copy) + " over", tree.shown(step.names.file)),
                    {}};
        }
    }
    // The renames and the removals below are synced together: a run that stops before the sync
    // finishes the change through the new copies alone, which no removal touches.
    const std::string rest = "the files are new; the next run of globe_tables finishes the rest";
    std::optional<Problem> problem = remove_copies(tree, steps, &JournalCopies::old_copy);
    if (!problem) {
        problem = sync_folders(tree, steps);
    }
    if (!problem) {
        problem = remove_journal(tree, journal);
    }
    if (problem) {
        return ended(TreeOutcome::replaced_but, *problem, rest);
    }
    return {TreeOutcome::replaced, std::nullopt, {}};
}

// After "undo": puts every old file back (a new copy that is gone was renamed over its file), and
// removes the copies, then the journal. Putting a file back renames its old file's second name,
// so that name is gone with the same step; a second name left beside a file that holds the old
// text already may go at any time.
Replacement roll_back(const SourceTree& tree, const std::string& journal,
                      const std::vector<Step>& steps)
{
    for (const Step& step : steps) {
        const Presence old_file = presence(step.entry.folder, step.names.old_copy);
        const Presence new_file = old_file == Presence::unknown
                                      ? old_file
                                      : presence(step.entry.folder, step.names.new_copy);
        if (new_file == Presence::unknown ||
            (old_file == Presence::regular_file && new_file == Presence::absent &&
             ::renameat(step.entry.folder, step.names.old_copy.c_str(), step.entry.folder,
                        step.entry.name.c_str()) != 0)) {
            return ended(TreeOutcome::part_replaced,
                         cannot("put back the old text of", tree.shown(step.names.file)),
                         "the next run of globe_tables puts the old files back");
        }
    }
    // The new copies of the files not replaced, then the old files' second names: renamed over
    // a file that is the same file, a second name stays, and goes here.
    std::optional<Problem> left = remove_copies(tree, steps, &JournalCopies::new_copy);
    if (!left) {
        left = remove_copies(tree, steps, &JournalCopies::old_copy);
    }
    // Synced even when a copy is left, so that the old files are back for good.
    std::optional<Problem> problem = sync_folders(tree, steps);
    if (left || problem) {
        return ended(TreeOutcome::unchanged, left ? *left : *problem,
                     "the files are old; the next run of globe_tables removes what is left");
    }
    return {TreeOutcome::unchanged, remove_journal(tree, journal), {}};
}

// Does what a journal at `step` asks, and says what it did.
Replacement follow_journal(const SourceTree& tree, const std::string& journal, JournalStep step,
                           const std::vector<Step>& steps)
{
    Replacement done;
    switch (step) {
    case JournalStep::unwritten:
        done.problem = remove_journal(tree, journal);
        done.report = "a stopped run had not yet begun its change; removed its journal";
        break;
    case JournalStep::planned:
        done.problem = discard(tree, journal, steps);
        done.report = "a stopped run had not yet replaced any file; removed what it left";
        break;
    case JournalStep::ready: {
        const std::optional<bool> finishes = can_finish(steps);
        if (!finishes) {
            return {TreeOutcome::unchanged, cannot("read the copies of", tree.shown(journal)), {}};
        }
        if (!*finishes) {
            done = roll_back(tree, journal, steps);
            done.report = "put back the old text of the files a stopped run had begun to "
                          "replace, whose new copies are gone: " +
                          file_list(tree, steps) + " are old";
            break;
        }
        done = roll_forward(tree, journal, steps);
        done.report =
            "finished the change a stopped run had begun: " + file_list(tree, steps) + " are new";
        if (done.outcome == TreeOutcome::part_replaced) {
            done.problem->text =
                "cannot finish the change a stopped run had begun: " + done.problem->text +
                "; some files are new and some old until a run of "
                "globe_tables finishes it";
        }
        return done;
    }
    case JournalStep::undo:
        done = roll_back(tree, journal, steps);
        done.report = "put back the old text of the files a stopped run had begun to replace: " +
                      file_list(tree, steps) + " are old";
        break;
    }
    if (done.problem && done.outcome == TreeOutcome::unchanged) {
        done.problem->text = "cannot clear up what a stopped run left: " + done.problem->text;
    }
    return done;
}
