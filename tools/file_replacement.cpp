// SPDX-License-Identifier: MIT

#include "file_replacement.h"

#include "file_io.h"
#include "journal_steps.h"
#include "temporary_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

using Step = ReplacementStep;

// A recovery that failed says what it did not finish in its problem alone.
Replacement without_report_if_failed(Replacement done)
{
    // Applies to what recover returns from follow_journal; a report that came with a problem is
    // dropped.
    if (done.problem) {
        done.report.clear();
    }
    return done;
}

std::string random_suffix()
{
    // Static, so it is seeded once and successive calls go on through one sequence.
    static std::mt19937 generator{std::random_device{}()};
    const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // The bounds are inclusive and sizeof counts the terminating zero: 62 characters make a size
    // of 63, so the last index is 61.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    std::string suffix(6, ' ');
    std::generate(suffix.begin(), suffix.end(), [&] { return letters[pick(generator)]; });
    return suffix;
}

} // namespace

// Keeps a reference to the tree, which must outlive this object.
FileReplacement::FileReplacement(SourceTree& tree, std::string journal)
    : tree_(tree), journal_(std::move(journal))
{
}

FileReplacement::~FileReplacement()
{
    // Cleans up after an early end. Where the journal is to keep the copies for the next run,
    // commit has called forget_temporaries before this runs.
    remove_temporaries();
}

// Checks that a file can be replaced and records what commit needs, writing nothing to disk.
// Nothing is added to staged_ when a problem is returned, so files staged before stay as they
// were.
std::optional<Problem> FileReplacement::stage(const std::string& file, const std::string& old_text,
                                              const std::string& new_text)
{
    Staged staged;
    staged.names.file = file;
    if (std::optional<Problem> problem = tree_.entry(file, staged.entry)) {
        return problem;
    }
    const std::string shown = tree_.shown(file);
    struct stat status {};
    // Looks at the name itself, not at what a link points to; otherwise the symbolic link test
    // below could never be true.
    if (::fstatat(staged.entry.folder, staged.entry.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) !=
        0) {
        return cannot("replace", shown);
    }
    if (S_ISLNK(status.st_mode)) {
        return symbolic_link_refused(shown);
    }
    if (!S_ISREG(status.st_mode)) {
        return problem_saying(shown_path(shown) + " is " + file_kind(status.st_mode) +
                              ": globe_tables replaces only regular files");
    }
    // Checked before write_copies adds its own second link to the file, which raises the count to
    // 2 for a while.
    if (status.st_nlink > 1) {
        return problem_saying(shown_path(shown) + " has " + std::to_string(status.st_nlink) +
                              " hard links, which replacing it would leave with the old text: give "
                              "globe_tables a copy with one link");
    }
    // A rename needs write permission on the folder, not on the file, so the file's own protection
    // has to be honoured here. Mode 0444 has none of the 0222 bits and is refused, 0644 passes.
    if ((status.st_mode & 0222) == 0) {
        return problem_saying(
            shown_path(shown) +
            " is read-only: make it writable (chmod u+w) for globe_tables to change "
            "it");
    }
    // AT_EACCESS asks for the effective user and group, the ones file operations go by, where the
    // default would ask for the real ones.
    if (::faccessat(staged.entry.folder, staged.entry.name.c_str(), W_OK, AT_EACCESS) != 0) {
        Problem problem = cannot("change", shown);
        problem.text += " (globe_tables writes only files you may write)";
        return problem;
    }
    // Even a file with a single link can be staged twice or reached by two paths. Device and inode
    // together identify it whatever the spelling.
    const auto same = std::find_if(staged_.begin(), staged_.end(), [&](const Staged& other) {
        return other.device == status.st_dev && other.inode == status.st_ino;
    });
    if (same != staged_.end()) {
        return problem_saying(
            shown_path(shown) + " and " + shown_path(tree_.shown(same->names.file)) +
            " are one file (two names for it): globe_tables writes each of them in "
            "full, so they must be separate files");
    }
    staged.old_text = old_text;
    staged.new_text = new_text;
    // Device and inode let unchanged_since_read tell whether the name still leads to this file;
    // mode, owner and group are what write_copies gives the new copy.
    staged.device = status.st_dev;
    staged.inode = status.st_ino;
    staged.mode = status.st_mode;
    staged.owner = status.st_uid;
    staged.group = status.st_gid;
    staged_.push_back(std::move(staged));
    return std::nullopt;
}

// Makes, for each file, a synced new copy with the old file's owner and permissions, and a hard
// link to the old file. It stops at the first failure and leaves what it made, which commit's
// give_up then discards. The names must already be in the journal.
std::optional<Problem> FileReplacement::write_copies()
{
    for (const Staged& file : staged_) {
        const std::string copy = copy_path(tree_, file.names.file, file.names.new_copy);
        // Open to the owner alone until its owner and mode are set, so the new text is not
        // readable more widely than the old file allowed.
        const int fd = create_temporary(file.entry.folder, file.names.new_copy, 0600);
        if (fd < 0) {
            return cannot("create a new file beside", tree_.shown(file.names.file));
        }
        // The owner and group stay the old file's: the caller may set them only as root, or to
        // its own user and a group it is in.
        if ((file.owner != ::geteuid() || file.group != ::getegid()) &&
            ::fchown(fd, file.owner, file.group) != 0) {
            // The problem is built before the close, which could overwrite errno.
            const Problem problem = cannot("keep the owner (user " + std::to_string(file.owner) +
                                               ", group " + std::to_string(file.group) + ") of",
                                           tree_.shown(file.names.file));
            ::close(fd);
            return problem;
        }
        // Permission bits alone: set-user-ID, set-group-ID and sticky are not carried over.
        if (::fchmod(fd, file.mode & 0777) != 0) {
            const Problem problem = cannot("write", copy);
            ::close(fd);
            return problem;
        }
        // This closes the descriptor on failure too, so no close follows here.
        if (std::optional<Problem> problem = write_sync_close(fd, file.new_text, "write", copy)) {
            return problem;
        }
        // A second name of the old file, which lets the next run put it back.
        if (::linkat(file.entry.folder, file.entry.name.c_str(), file.entry.folder,
                     file.names.old_copy.c_str(), 0) != 0) {
            return cannot("keep a copy of", tree_.shown(file.names.file));
        }
        // linkat made this name without create_temporary, so it has to be registered by hand for
        // removal.
        remember_temporary(file.entry.folder, file.names.old_copy);
    }
    return std::nullopt;
}

// Compares the inode and then the whole text, since a program may either rename a new file into
// place or write into the old one, which keeps its inode. A file that cannot be opened or read
// counts as changed.
std::optional<Problem> FileReplacement::unchanged_since_read(const Staged& file) const
{
    struct stat now {};
    std::string text;
    bool same =
        ::fstatat(file.entry.folder, file.entry.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_dev == file.device && now.st_ino == file.inode;
    const int fd = same ? ::openat(file.entry.folder, file.entry.name.c_str(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
                        : -1;
    // The old text's size is the limit, so a file that has grown is refused without being read in
    // full. read_bounded returns a problem on failure, hence the negation.
    same = fd >= 0 && !read_bounded(fd, file.names.file, file.old_text.size(), text) &&
           text == file.old_text;
    if (fd >= 0) {
        ::close(fd);
    }
    if (!same) {
        return problem_saying(shown_path(tree_.shown(file.names.file)) +
                              " changed while globe_tables ran (another program wrote it); run "
                              "globe_tables again on the new text");
    }
    return std::nullopt;
}

// Picks one suffix for both copies and tries again while either name is taken.
std::optional<Problem> FileReplacement::choose_copy_names(Staged& file) const
{
    // Names that are free now; creating them later fails rather than take another's file.
    for (int tries = 0; tries < 100; ++tries) {
        const std::string suffix = random_suffix();
        file.names.new_copy = copy_name(file.names.file, "new", suffix);
        file.names.old_copy = copy_name(file.names.file, "old", suffix);
        // An unknown first answer is carried into old_copy, so the single test below covers both
        // names and no second lookup disturbs errno.
        const Presence new_copy = presence(file.entry.folder, file.names.new_copy);
        const Presence old_copy = new_copy == Presence::unknown
                                      ? new_copy
                                      : presence(file.entry.folder, file.names.old_copy);
        if (old_copy == Presence::unknown) {
            return cannot("create a new file beside", tree_.shown(file.names.file));
        }
        if (new_copy == Presence::absent && old_copy == Presence::absent) {
            return std::nullopt;
        }
    }
    // Running out of tries is no failed system call, so errno is set by hand for cannot to report.
    errno = EEXIST;
    return cannot("create a new file beside", tree_.shown(file.names.file));
}

// Works in an order that lets a later run pick up from any point: the plan goes to disk first,
// then the copies, then the check that no file changed, then the "ready" record, and only then the
// renames. Before "ready" a failure discards everything; after it the change is rolled forward, or
// back if that fails.
Replacement FileReplacement::commit()
{
    // With nothing staged the change is already complete, and no journal is written.
    if (staged_.empty()) {
        return {TreeOutcome::replaced, std::nullopt, {}};
    }
    std::vector<Step> steps;
    std::vector<JournalCopies> names;
    for (Staged& file : staged_) {
        if (std::optional<Problem> problem = choose_copy_names(file)) {
            return {TreeOutcome::unchanged, problem, {}};
        }
        steps.push_back({file.names, file.entry});
        names.push_back(file.names);
    }

    const std::string journal_shown = tree_.shown(journal_);
    const auto give_up = [&](const Problem& problem) -> Replacement {
        // The copies first: a journal is never gone while a copy it names is there.
        if (const std::optional<Problem> left = discard(tree_, journal_, steps)) {
            // Some copies may still be there, and the journal with them, so they are left to the
            // next run and not to the destructor.
            forget_temporaries();
            return ended(TreeOutcome::unchanged, problem,
                         left->text + " (the next run of globe_tables removes what is left)");
        }
        forget_temporaries();
        return {TreeOutcome::unchanged, problem, {}};
    };
    const int fd = create_temporary(tree_.root(), journal_, 0644);
    if (fd < 0) {
        return {TreeOutcome::unchanged, cannot("write the journal", journal_shown), {}};
    }
    const std::string plan = planned_journal(names);
    // Kept so that a half-written record after the plan can be cut off again at exactly this
    // length.
    planned_size_ = plan.size();
    if (std::optional<Problem> problem =
            write_sync_close(fd, plan, "write the journal", journal_shown)) {
        return give_up(*problem);
    }
    // Syncing the journal's contents does not make its name in the folder durable. Without this, a
    // crash could leave copies on disk that no journal names.
    if (::fsync(tree_.root()) != 0) {
        return give_up(cannot("sync the folder", tree_.shown(".")));
    }
    if (std::optional<Problem> problem = write_copies()) {
        return give_up(*problem);
    }
    // The copies' names must be on disk before "ready" is: a journal that promised copies lost in
    // a crash could be neither finished nor undone.
    if (std::optional<Problem> problem = sync_folders(tree_, steps)) {
        return give_up(*problem);
    }

    // Lives until commit returns, so it covers the last check, the "ready" record and the renames.
    const SignalsHeld held;
    std::optional<Problem> changed;
    // Stops at the first changed file and keeps its problem. Running this after the slow writing
    // and syncing leaves little time for another program's change to go unseen.
    if (!std::all_of(staged_.begin(), staged_.end(), [&](const Staged& file) {
            changed = unchanged_since_read(file);
            return !changed;
        })) {
        return give_up(*changed);
    }
    if (std::optional<Problem> problem = append_to_journal(tree_, journal_, journal_ready)) {
        // The journal may say "ready" on disk: cut back to its plan. With the new copies gone for
        // good first, whatever it says, the next run can only put back what is old already.
        cut_journal(tree_, journal_, planned_size_);
        std::optional<Problem> left = remove_copies(tree_, steps, &JournalCopies::new_copy);
        if (!left) {
            left = sync_folders(tree_, steps);
        }
        // Reached with a problem only if the new copies are not known to be gone for good.
        // Removing the journal then also rules out that the next run acts on it.
        if (left && ::unlinkat(tree_.root(), journal_.c_str(), 0) != 0) {
            // An empty answer means it could not be told and is treated as yes. The outcome is
            // part_replaced only if the change might be finished and the journal is not known to
            // be back at its plan.
            const std::optional<bool> finishes = can_finish(steps);
            if ((!finishes || *finishes) && step_on_disk(tree_, journal_) != JournalStep::planned) {
                forget_temporaries();
                return ended(TreeOutcome::part_replaced, *problem,
                             "no file is replaced yet, but the next run of globe_tables makes the "
                             "change that " +
                                 shown_path(journal_shown) + " plans");
            }
        }
        return give_up(*problem);
    }
    // From here on the journal keeps the copies, for the next run if this one stops.
    forget_temporaries();

    // Any outcome but part_replaced is final and goes to the caller as it is. With part_replaced
    // there must be a problem, as it is dereferenced below.
    Replacement forward = roll_forward(tree_, journal_, steps);
    if (forward.outcome != TreeOutcome::part_replaced) {
        return forward;
    }
    // A rename failed: the files already replaced go back, once the journal says so.
    return put_back(*forward.problem, steps);
}

// Undoes a change whose renames stopped partway, and reports the rename's failure along with how
// the undoing went.
Replacement FileReplacement::put_back(const Problem& failed, const std::vector<Step>& steps) const
{
    const std::string journal_shown = tree_.shown(journal_);
    // Put back only once the journal says so on disk; an "undo" that may not be there is cut off,
    // and the next run finishes the change instead.
    const std::size_t ready_size = planned_size_ + std::strlen(journal_ready);
    // A failed append alone does not decide. If "undo" was cut off, or the disk does not show it,
    // the next run will go forward, so nothing may be put back now. If it could not be cut and is
    // there, the next run would undo as well, and rolling back here agrees with it.
    if (append_to_journal(tree_, journal_, journal_undo) &&
        (cut_journal(tree_, journal_, ready_size) ||
         step_on_disk(tree_, journal_) != JournalStep::undo)) {
        return ended(TreeOutcome::part_replaced, failed,
                     "the next run of globe_tables finishes the change (" +
                         shown_path(journal_shown) + " says how)");
    }
    Replacement back = roll_back(tree_, journal_, steps);
    // All files are old again, but the commit still failed, so the result must carry the first
    // failure. A problem from roll_back itself is then only about leftovers and is appended.
    if (back.outcome == TreeOutcome::unchanged) {
        Problem problem = failed;
        problem.text += "; the files already replaced were put back";
        if (back.problem) {
            problem.text += ", but " + back.problem->text +
                            " (the next run of globe_tables removes what is left)";
        }
        back.problem = problem;
        return back;
    }
    // Relies on roll_back giving a problem with any outcome other than unchanged.
    back.problem->text = failed.text + "; " + back.problem->text;
    return back;
}

// Picks up a journal an earlier run left behind. Everything in it is checked before follow_journal
// acts on any of it, so a refused journal leaves the tree untouched.
Replacement FileReplacement::recover(SourceTree& tree, const std::string& journal,
                                     const std::vector<std::string>& files)
{
    const std::string shown = tree.shown(journal);
    const int fd = open_journal_to_read(tree, journal);
    // No journal means that there is nothing to recover, which is the usual case and no problem.
    if (fd < 0 && errno == ENOENT) {
        return {};
    }
    if (fd < 0) {
        // ELOOP is what open reports for a symbolic link it was told not to follow, so it gets the
        // message about links.
        return {TreeOutcome::unchanged,
                errno == ELOOP ? symbolic_link_refused(shown) : cannot("read the journal", shown),
                {}};
    }
    std::string text;
    const std::optional<Problem> unread = read_bounded(fd, shown, journal_limit, text);
    ::close(fd);
    if (unread) {
        return {TreeOutcome::unchanged, unread, {}};
    }
    // The reason can quote names taken from the journal, so it is escaped like a path before it is
    // shown.
    const auto refused = [&](const std::string& why) -> Replacement {
        return {TreeOutcome::unchanged,
                problem_saying(shown_path(shown) + " is no journal of globe_tables (" +
                               shown_path(why) + "): look at it, and remove it"),
                {}};
    };
    Journal read;
    if (const std::optional<std::string> wrong = read_journal(text, read)) {
        return refused(*wrong);
    }
    // The journal is a file of the tree like any other: it may name only the files a run
    // replaces, and copies beside them.
    std::vector<Step> steps;
    for (const JournalCopies& copies : read.copies) {
        // Without this test, an edited or foreign journal could make the recovery rename or remove
        // files that globe_tables has no business with.
        if (std::find(files.begin(), files.end(), copies.file) == files.end()) {
            return refused("it names " + copies.file + ", which globe_tables does not change");
        }
        Step step{copies, {}};
        if (std::optional<Problem> problem = tree.entry(copies.file, step.entry)) {
            return {TreeOutcome::unchanged, problem, {}};
        }
        // An absent copy is accepted, as the earlier run may have stopped before making it or
        // after using it up. Only a name held by something else, or one that cannot be looked up,
        // ends the recovery.
        for (const std::string* copy : {&copies.new_copy, &copies.old_copy}) {
            const Presence found = presence(step.entry.folder, *copy);
            if (found == Presence::unknown) {
                return {TreeOutcome::unchanged,
                        cannot("read", copy_path(tree, copies.file, *copy)),
                        {}};
            }
            if (found == Presence::other) {
                return refused(copy_path(tree, copies.file, *copy) +
                               " is not a copy globe_tables made");
            }
        }
        steps.push_back(step);
    }

    return without_report_if_failed(follow_journal(tree, journal, read.step, steps));
}
