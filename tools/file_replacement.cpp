// SPDX-License-Identifier: MIT

#include "file_replacement.h"

#include "file_io.h"
#include "temporary_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

const std::size_t journal_limit = std::size_t{64} << 10;

using Step = ReplacementStep;

std::string folder_part(const std::string& file)
{
    const std::string::size_type slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

// A copy's path as messages show it: beside its file.
std::string copy_path(const SourceTree& tree, const std::string& file, const std::string& copy)
{
    return tree.shown(folder_part(file) + copy);
}

std::string folder_shown(const SourceTree& tree, const std::string& file)
{
    const std::string folder = folder_part(file);
    return folder.empty() ? tree.shown(".") : tree.shown(folder.substr(0, folder.size() - 1));
}

Problem problem_of(std::string text)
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

// Whether a copy is there; `unknown` when it cannot be told (errno says why), which a step never
// takes for either.
enum class Presence { absent, regular_file, other, unknown };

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

std::optional<Problem> append_to_journal(const SourceTree& tree, const std::string& journal,
                                         const char* line)
{
    const int fd =
        ::openat(tree.root(), journal.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return cannot("write the journal", tree.shown(journal));
    }
    return write_sync_close(fd, line, "write the journal", tree.shown(journal));
}

// Cuts the journal back to `size` bytes, its length before a line whose sync failed, so that what
// it says is what was synced, and syncs it.
bool cut_journal(const SourceTree& tree, const std::string& journal, std::size_t size)
{
    const int fd = ::openat(tree.root(), journal.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool cut = ::ftruncate(fd, static_cast<off_t>(size)) == 0 && ::fsync(fd) == 0;
    return ::close(fd) == 0 && cut;
}

// The step the journal on disk names, if it can be read: after a failed write, what the next run
// will act on.
std::optional<JournalStep> step_on_disk(const SourceTree& tree, const std::string& journal)
{
    const int fd =
        ::openat(tree.root(), journal.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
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

std::string file_list(const SourceTree& tree, const std::vector<Step>& steps)
{
    std::string names;
    for (const Step& step : steps) {
        names += (names.empty() ? "" : ", ") + shown_path(tree.shown(step.names.file));
    }
    return names;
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

// A recovery that failed says what it did not finish in its problem alone.
Replacement without_report_if_failed(Replacement done)
{
    if (done.problem) {
        done.report.clear();
    }
    return done;
}

std::string random_suffix()
{
    static std::mt19937 generator{std::random_device{}()};
    const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    std::string suffix(6, ' ');
    std::generate(suffix.begin(), suffix.end(), [&] { return letters[pick(generator)]; });
    return suffix;
}

} // namespace

FileReplacement::FileReplacement(SourceTree& tree, std::string journal)
    : tree_(tree), journal_(std::move(journal))
{
}

FileReplacement::~FileReplacement()
{
    remove_temporaries();
}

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
    if (::fstatat(staged.entry.folder, staged.entry.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) !=
        0) {
        return cannot("replace", shown);
    }
    if (S_ISLNK(status.st_mode)) {
        return symbolic_link_refused(shown);
    }
    if (!S_ISREG(status.st_mode)) {
        return problem_of(shown_path(shown) + " is " + file_kind(status.st_mode) +
                          ": globe_tables replaces only regular files");
    }
    if (status.st_nlink > 1) {
        return problem_of(shown_path(shown) + " has " + std::to_string(status.st_nlink) +
                          " hard links, which replacing it would leave with the old text: give "
                          "globe_tables a copy with one link");
    }
    if ((status.st_mode & 0222) == 0) {
        return problem_of(shown_path(shown) +
                          " is read-only: make it writable (chmod u+w) for globe_tables to change "
                          "it");
    }
    if (::faccessat(staged.entry.folder, staged.entry.name.c_str(), W_OK, AT_EACCESS) != 0) {
        Problem problem = cannot("change", shown);
        problem.text += " (globe_tables writes only files you may write)";
        return problem;
    }
    const auto same = std::find_if(staged_.begin(), staged_.end(), [&](const Staged& other) {
        return other.device == status.st_dev && other.inode == status.st_ino;
    });
    if (same != staged_.end()) {
        return problem_of(shown_path(shown) + " and " + shown_path(tree_.shown(same->names.file)) +
                          " are one file (two names for it): globe_tables writes each of them in "
                          "full, so they must be separate files");
    }
    staged.old_text = old_text;
    staged.new_text = new_text;
    staged.device = status.st_dev;
    staged.inode = status.st_ino;
    staged.mode = status.st_mode;
    staged.owner = status.st_uid;
    staged.group = status.st_gid;
    staged_.push_back(std::move(staged));
    return std::nullopt;
}

std::optional<Problem> FileReplacement::write_copies()
{
    for (const Staged& file : staged_) {
        const std::string copy = copy_path(tree_, file.names.file, file.names.new_copy);
        const int fd = create_temporary(file.entry.folder, file.names.new_copy, 0600);
        if (fd < 0) {
            return cannot("create a new file beside", tree_.shown(file.names.file));
        }
        // The owner and group stay the old file's: the caller may set them only as root, or to
        // its own user and a group it is in.
        if ((file.owner != ::geteuid() || file.group != ::getegid()) &&
            ::fchown(fd, file.owner, file.group) != 0) {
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
        if (std::optional<Problem> problem = write_sync_close(fd, file.new_text, "write", copy)) {
            return problem;
        }
        // A second name of the old file, which lets the next run put it back.
        if (::linkat(file.entry.folder, file.entry.name.c_str(), file.entry.folder,
                     file.names.old_copy.c_str(), 0) != 0) {
            return cannot("keep a copy of", tree_.shown(file.names.file));
        }
        remember_temporary(file.entry.folder, file.names.old_copy);
    }
    return std::nullopt;
}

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
    same = fd >= 0 && !read_bounded(fd, file.names.file, file.old_text.size(), text) &&
           text == file.old_text;
    if (fd >= 0) {
        ::close(fd);
    }
    if (!same) {
        return problem_of(shown_path(tree_.shown(file.names.file)) +
                          " changed while globe_tables ran (another program wrote it); run "
                          "globe_tables again on the new text");
    }
    return std::nullopt;
}

std::optional<Problem> FileReplacement::choose_copy_names(Staged& file) const
{
    // Names that are free now; creating them later fails rather than take another's file.
    for (int tries = 0; tries < 100; ++tries) {
        const std::string suffix = random_suffix();
        file.names.new_copy = copy_name(file.names.file, "new", suffix);
        file.names.old_copy = copy_name(file.names.file, "old", suffix);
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
    errno = EEXIST;
    return cannot("create a new file beside", tree_.shown(file.names.file));
}

Replacement FileReplacement::commit()
{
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
    planned_size_ = plan.size();
    if (std::optional<Problem> problem =
            write_sync_close(fd, plan, "write the journal", journal_shown)) {
        return give_up(*problem);
    }
    if (::fsync(tree_.root()) != 0) {
        return give_up(cannot("sync the folder", tree_.shown(".")));
    }
    if (std::optional<Problem> problem = write_copies()) {
        return give_up(*problem);
    }
    if (std::optional<Problem> problem = sync_folders(tree_, steps)) {
        return give_up(*problem);
    }

    const SignalsHeld held;
    std::optional<Problem> changed;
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
        if (left && ::unlinkat(tree_.root(), journal_.c_str(), 0) != 0) {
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

    Replacement forward = roll_forward(tree_, journal_, steps);
    if (forward.outcome != TreeOutcome::part_replaced) {
        return forward;
    }
    // A rename failed: the files already replaced go back, once the journal says so.
    return put_back(*forward.problem, steps);
}

Replacement FileReplacement::put_back(const Problem& failed, const std::vector<Step>& steps) const
{
    const std::string journal_shown = tree_.shown(journal_);
    // Put back only once the journal says so on disk; an "undo" that may not be there is cut off,
    // and the next run finishes the change instead.
    const std::size_t ready_size = planned_size_ + std::strlen(journal_ready);
    if (append_to_journal(tree_, journal_, journal_undo) &&
        (cut_journal(tree_, journal_, ready_size) ||
         step_on_disk(tree_, journal_) != JournalStep::undo)) {
        return ended(TreeOutcome::part_replaced, failed,
                     "the next run of globe_tables finishes the change (" +
                         shown_path(journal_shown) + " says how)");
    }
    Replacement back = roll_back(tree_, journal_, steps);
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
    back.problem->text = failed.text + "; " + back.problem->text;
    return back;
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

Replacement FileReplacement::recover(SourceTree& tree, const std::string& journal,
                                     const std::vector<std::string>& files)
{
    const std::string shown = tree.shown(journal);
    const int fd =
        ::openat(tree.root(), journal.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        return {};
    }
    if (fd < 0) {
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
    const auto refused = [&](const std::string& why) -> Replacement {
        return {TreeOutcome::unchanged,
                problem_of(shown_path(shown) + " is no journal of globe_tables (" +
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
        if (std::find(files.begin(), files.end(), copies.file) == files.end()) {
            return refused("it names " + copies.file + ", which globe_tables does not change");
        }
        Step step{copies, {}};
        if (std::optional<Problem> problem = tree.entry(copies.file, step.entry)) {
            return {TreeOutcome::unchanged, problem, {}};
        }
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
