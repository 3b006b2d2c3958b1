// SPDX-License-Identifier: MIT
//
// globe_tables keeps its promises whatever happens around it: any file system call failing, once
// or for good; runs killed, stopped by SIGTERM or SIGINT, or cut off by a power cut at any call;
// runs at once; links, second names, mounts, parents and files of other users; odd and huge input;
// and output that cannot be written. Every case checks the status and the message against what is
// true of the tree, that each file is whole, old or new, and that the next run sets the tree right
// with nothing left behind.
// Run as: globe_tables_safety_test PATH_TO_GLOBE_TABLES SOURCE_ROOT PATH_TO_FAULT_LIBRARY PART, one
// part of the cases at a time: each-call, stops, runs or root (the cases that need root, skipped
// with status 77 for another user).

#include "disk_model.h"
#include "run_program.h"
#include "suite_runner.h"
#include "tree_workspace.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Set once by main: CUnit's test functions take no arguments.
std::string globe_tables;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
std::string source_root;   // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
std::string fault_library; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

using Tree = std::map<std::string, FileState>;

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A CUnit check that, when it fails, says in what case: `context` is printed with it.
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): the line and the condition's text
#define CHECK(condition, context) check_that((condition), #condition, __LINE__, (context))

// A check made in one of in_parallel()'s processes, kept until it is reported by the main one.
struct Finding {
    std::size_t of_case;
    bool passed;
    const char* condition; // the same in every process, forked from one
    unsigned line;
    std::string context; // when it failed
};
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): where this process keeps them
std::vector<Finding>* findings = nullptr;
std::size_t current_case = 0;
fs::path trees_seen; // where in_parallel()'s processes note the trees they have checked from
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

// Whether this is the first time that any of in_parallel()'s processes asks of `tree` for `what`.
// globe_tables does the same on the same tree, so what follows a tree left as one before (most
// faults leave it wholly old or wholly new) would only repeat itself. A tree is noted by its
// hash, and its whole text is kept and compared, so no two trees are ever taken for one.
bool first_seen(const char* what, const Tree& tree)
{
    if (trees_seen.empty()) {
        return true;
    }
    std::string text = what;
    for (const auto& [path, file] : tree) {
        text += '\0' + path + '\0' + std::to_string(file.mode) + '\0' +
                std::to_string(file.text.size()) + '\0' + file.text;
    }
    const fs::path seen = trees_seen / std::to_string(std::hash<std::string>{}(text));
    const fs::path mine = trees_seen / ("new-" + std::to_string(::getpid()));
    write_text(mine, text);
    // A link is made whole or not at all: whoever makes it first checks the tree.
    const bool first = ::link(mine.c_str(), seen.c_str()) == 0;
    fs::remove(mine);
    return first || read_text(seen) != text;
}

void check_that(bool passed, const char* condition, unsigned line, const std::string& context)
{
    if (findings != nullptr) {
        findings->push_back(
            {current_case, passed, condition, line, passed ? std::string() : context});
        return;
    }
    if (!passed) {
        std::fprintf(stderr, "\n    line %u: %s failed for: %s\n", line, condition,
                     context.c_str());
    }
    CU_assertImplementation(passed ? CU_TRUE : CU_FALSE, line, condition, __FILE__, "", CU_FALSE);
}

const std::map<std::string, long>& calls_of_a_change();
const std::map<std::string, FileState>& changed_tree();
const std::map<std::string, FileState>& banner_only_tree();

// A value as its bytes, between processes of one program.
template <typename Value> void write_field(std::ostream& out, const Value& value)
{
    out.write(reinterpret_cast<const char*>(&value), sizeof value); // NOLINT(*-reinterpret-cast)
}

template <typename Value> bool read_field(std::istream& in, Value& value)
{
    return static_cast<bool>(
        in.read(reinterpret_cast<char*>(&value), sizeof value)); // NOLINT(*-reinterpret-cast)
}

// Runs `count` cases, run_case(0) to run_case(count - 1), in a few processes forked for them
// (processes, not threads: each forks and runs globe_tables, which a threaded program under the
// sanitizers may not do safely). Each case works in a workspace of its own. Their checks are
// reported here, case by case, once all are done.
void in_parallel(std::size_t count, const std::function<void(std::size_t)>& run_case)
{
    calls_of_a_change(); // made once, before the processes
    changed_tree();
    banner_only_tree();
    const unsigned workers = std::max(1U, std::min(8U, std::thread::hardware_concurrency()));
    const Workspace reports(globe_tables, source_root);
    trees_seen = reports.folder / "trees";
    fs::create_directories(trees_seen);
    std::vector<pid_t> running;
    const pid_t parent = ::getpid();
    for (unsigned worker = 0; worker < workers; ++worker) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Ended with the test, however it ends: SIGTERM removes this process's workspaces too.
            if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) {
                ::_exit(1);
            }
            std::vector<Finding> mine;
            // cppcheck-suppress danglingLifetime ; this process ends with `mine`
            findings = &mine;
            for (std::size_t i = worker; i < count; i += workers) {
                current_case = i;
                run_case(i);
            }
            std::ofstream out(reports.folder / std::to_string(worker), std::ios::binary);
            // cppcheck-suppress knownEmptyContainer ; filled through `findings`
            for (const Finding& finding : mine) {
                write_field(out, finding.of_case);
                write_field(out, finding.passed);
                write_field(out, finding.condition);
                write_field(out, finding.line);
                write_field(out, finding.context.size());
                out << finding.context;
            }
            out.close();
            std::fflush(nullptr);
            ::_exit(out ? 0 : 1);
        }
        running.push_back(pid);
    }
    std::vector<Finding> all;
    for (unsigned worker = 0; worker < workers; ++worker) {
        int status = 0;
        ::waitpid(running[worker], &status, 0);
        CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0, "a process of the cases failed");
        std::ifstream in(reports.folder / std::to_string(worker), std::ios::binary);
        for (Finding finding{}; read_field(in, finding.of_case);) {
            std::size_t length = 0;
            read_field(in, finding.passed);
            read_field(in, finding.condition);
            read_field(in, finding.line);
            read_field(in, length);
            finding.context.resize(length);
            in.read(finding.context.data(), static_cast<std::streamsize>(length));
            all.push_back(finding);
        }
    }
    trees_seen.clear();
    std::stable_sort(all.begin(), all.end(), [](const Finding& one, const Finding& other) {
        return one.of_case < other.of_case;
    });
    for (const Finding& finding : all) {
        check_that(finding.passed, finding.condition, finding.line, finding.context);
    }
}

std::string said(const ProgramRun& run)
{
    return "status " + std::to_string(run.status) + ", said:\n" + run.out + run.err;
}

// The environment of the runs of the fault tests: a preloaded library comes before the
// sanitizers' runtime, which is fine here, and the leak check at each exit would add a quarter to
// the cost of these thousands of runs, of a tool that keeps its memory in containers alone; its
// runs in the other tests still have it.
std::vector<std::string> without_leak_check()
{
    return {asan_options_with("verify_asan_link_order=0:detect_leaks=0")};
}

const std::vector<std::string> pictures_switched{"--banner", "@/switched_banner.txt", "--picture",
                                                 "@/switched_picture.txt"};

// The tree as a run without faults leaves it, by path relative to the tree: made once.
const Tree& changed_tree()
{
    static const Tree tree = [] {
        const Workspace done(globe_tables, source_root);
        done.switched("banner.txt", 1, 53);
        done.switched("picture.txt", 0, 0);
        const ProgramRun run = done.run(pictures_switched);
        CHECK(run.status == 0, said(run));
        return snapshot(done.tree);
    }();
    return tree;
}

// A workspace with both pictures changed by one LED, so that a run changes all four files of the
// tree, and the tree as it is before and as a run without faults leaves it.
struct Change {
    Workspace workspace{globe_tables, source_root};
    std::string banner = workspace.switched("banner.txt", 1, 53);
    std::string picture = workspace.switched("picture.txt", 0, 0);
    Tree old_tree = snapshot(workspace.tree);
    const Tree& new_tree = changed_tree();
    fs::path records = workspace.folder / "disk"; // what the fault library says is synced

    Change()
    {
        fs::create_directories(records);
    }

    ProgramRun run(const std::vector<std::string>& environment = {},
                   const std::vector<std::string>& before = {}) const
    {
        std::vector<std::string> arguments = before;
        arguments.insert(arguments.end(), {"--banner", banner, "--picture", picture});
        return workspace.run(arguments, environment);
    }

    // A run under the fault library: FAULTS as GLOBE_FAULT takes them, and a power cut at the
    // CUTth change when `cut` is not 0.
    ProgramRun run_with(const std::string& faults, long cut = 0,
                        const std::vector<std::string>& before = {}) const
    {
        return run(environment(faults, cut), before);
    }

    std::vector<std::string> environment(const std::string& faults, long cut = 0) const
    {
        std::vector<std::string> settings{"LD_PRELOAD=" + fault_library,
                                          "GLOBE_FAULT=" + faults,
                                          "GLOBE_FAULT_FIRED=" +
                                              (workspace.folder / "fired").string(),
                                          "GLOBE_CALLS=" + (workspace.folder / "calls").string(),
                                          "GLOBE_DISK=" + records.string(),
                                          without_leak_check()[0]};
        if (cut > 0) {
            settings.push_back("GLOBE_CUT=" + std::to_string(cut));
        }
        return settings;
    }

    bool fired() const
    {
        return fs::exists(workspace.folder / "fired");
    }

    bool wholly_old() const
    {
        return snapshot(workspace.tree) == old_tree;
    }
    bool wholly_new() const
    {
        return snapshot(workspace.tree) == new_tree;
    }
    // The tree's own four files old, whatever else is beside them.
    bool files_old() const
    {
        const Tree now = snapshot(workspace.tree);
        return std::all_of(std::begin(tree_files), std::end(tree_files), [&](const char* file) {
            return now.count(file) != 0 && now.at(file) == old_tree.at(file);
        });
    }

    // "wholly old", "wholly new", or the files that are neither, for messages.
    std::string state() const
    {
        const Tree now = snapshot(workspace.tree);
        if (now == old_tree) {
            return "wholly old";
        }
        if (now == new_tree) {
            return "wholly new";
        }
        std::string odd = "mixed:";
        for (const auto& [path, file] : now) {
            const bool old_one = old_tree.count(path) != 0 && old_tree.at(path) == file;
            const bool new_one = new_tree.count(path) != 0 && new_tree.at(path) == file;
            odd += std::string(" ") + path + (old_one ? " (old)" : new_one ? " (new)" : " (other)");
        }
        return odd;
    }
};

// How many calls of each kind the last run in the change's workspace made under the fault library.
std::map<std::string, long> counted_calls(const Change& change)
{
    std::map<std::string, long> read;
    std::ifstream file(change.workspace.folder / "calls");
    std::string call;
    for (long count = 0; file >> call >> count;) {
        read[call] = count;
    }
    return read;
}

// How many calls of each kind a run without faults makes, as the fault library counts them.
const std::map<std::string, long>& calls_of_a_change()
{
    static const std::map<std::string, long> counts = [] {
        const Change change;
        const ProgramRun run = change.run_with("");
        CHECK(run.status == 0, said(run));
        return counted_calls(change);
    }();
    return counts;
}

long calls(const std::string& call)
{
    const auto found = calls_of_a_change().find(call);
    return found == calls_of_a_change().end() ? 0 : found->second;
}

// The tree as a run given the new banner alone leaves it: what a run stopped between the two
// pictures leaves, once the next run has brought the generated files up to date.
const Tree& banner_only_tree()
{
    static const Tree tree = [] {
        const Workspace done(globe_tables, source_root);
        const std::string banner = done.switched("banner.txt", 1, 53);
        const ProgramRun run = done.run({"--banner", banner});
        CHECK(run.status == 0, said(run));
        return snapshot(done.tree);
    }();
    return tree;
}

// Whether each of the tree's four files is whole, its old or its new text, and nothing but them
// and temporary files of the writer is there: "" when so, else what is not.
std::string files_not_whole(const Change& change)
{
    const Tree now = snapshot(change.workspace.tree);
    std::string odd;
    for (const auto& [path, file] : now) {
        const bool known = change.old_tree.count(path) != 0;
        const bool whole = known && (file == change.old_tree.at(path) ||
                                     file.text == change.new_tree.at(path).text);
        const std::string name = fs::path(path).filename().string();
        const bool temporary = !known && name.size() > 12 && name[0] == '.' &&
                               name.compare(name.size() - 11, 5, ".new-") == 0;
        if (!whole && !temporary) {
            odd += " " + path;
        }
    }
    return odd;
}

// The next runs after a stopped or failed one: --check changes nothing and lists what is stale;
// a run brings the generated files up to date from the pictures as they are, removing what the
// stopped run left; then --check finds all matching.
void check_the_next_runs(const Change& change, const std::string& about)
{
    const Tree before = snapshot(change.workspace.tree);
    if (!first_seen("the next runs", before)) {
        return;
    }
    const ProgramRun check = change.workspace.run({"--check"}, without_leak_check());
    CHECK(snapshot(change.workspace.tree) == before, about + "; --check changed the tree");
    const Tree now = snapshot(change.workspace.tree);
    const bool banner_new = now.at(banner_picture) == change.new_tree.at(banner_picture);
    const bool globe_new = now.at(globe_picture) == change.new_tree.at(globe_picture);
    const Tree& consistent =
        banner_new ? (globe_new ? change.new_tree : banner_only_tree()) : change.old_tree;
    const bool stale =
        std::any_of(std::begin(tree_files), std::end(tree_files),
                    [&](const char* f) { return now.at(f).text != consistent.at(f).text; });
    CHECK(check.status == (stale ? 1 : 0), about + "; the --check after: " + said(check));
    CHECK(banner_new || !globe_new, about + ": the globe picture new before the banner");
    const ProgramRun next = change.workspace.run({}, without_leak_check());
    const std::string after = about + "; the next run: " + said(next) + change.state();
    CHECK(next.status == 0, after);
    CHECK(snapshot(change.workspace.tree) == consistent, after);
}

// What a run under faults said against what is true: its status and message against the tree it
// left, each file whole; then the next runs.
void check_the_truth(const Change& change, const ProgramRun& run, const std::string& context)
{
    const std::string about = context + "; " + said(run) + "the tree: " + change.state();
    CHECK(files_not_whole(change).empty(), about + "; not whole:" + files_not_whole(change));
    // A run that ends by itself, however it fails, removes the temporary file it was writing.
    CHECK(run.status == -1 || snapshot(change.workspace.tree).size() == std::size(tree_files),
          about + "; left behind");
    switch (run.status) {
    case 0:
        CHECK(change.wholly_new(), about);
        CHECK(run.err.empty(), about);
        break;
    case 2:
        // Once it has listed the changes, it says that it made none.
        CHECK(run.out.empty() || contains(run.err, "no file was changed\n"), about);
        CHECK(contains(run.err, "globe_tables: "), about);
        CHECK(change.files_old(), about);
        break;
    case 3: {
        // It names the files that are new; the others are old.
        const Tree now = snapshot(change.workspace.tree);
        const std::size_t list_end = run.err.find(" new, any other file as it was");
        const std::size_t list_start = run.err.rfind("; ", list_end);
        const std::string list = list_end == std::string::npos || list_start == std::string::npos
                                     ? std::string()
                                     : run.err.substr(list_start, list_end - list_start);
        for (const char* file : tree_files) {
            const bool named = contains(list, (change.workspace.tree / file).string());
            CHECK(named == (now.at(file) == change.new_tree.at(file)) || contains(run.err, "sync"),
                  about + ": " + file);
        }
        CHECK(contains(run.err, "the next run of globe_tables writes what is stale anew"), about);
        break;
    }
    case -1: // stopped by a signal or a power cut: it said nothing of the end
        break;
    default:
        CHECK(false, about);
    }
    check_the_next_runs(change, about);
}

// The descriptors a run under the fault library left open at its exit, as the library counts them;
// -1 when it did not say.
long unclosed_descriptors(const Change& change)
{
    std::ifstream file(change.workspace.folder / "calls");
    std::string call;
    for (long count = 0; file >> call >> count;) {
        if (call == "unclosed") {
            return count;
        }
    }
    return -1;
}

// A failed fchown, named by the owner the file keeps. fchown is called only for a file of another
// user, which root alone can make.
void check_a_failed_fchown_is_named()
{
    for (const char* faults : {"fchown:1:EIO", "fchown:1+:EPERM"}) {
        const Change change;
        CHECK(::chown((change.workspace.tree / reference_file).c_str(), 1234, 5678) == 0,
              std::strerror(errno));
        const ProgramRun run = change.run_with(faults);
        CHECK(change.fired() &&
                  contains(run.err, "cannot keep the owner (user 1234, group 5678) of "),
              std::string(faults) + ": " + said(run));
        CHECK(run.status == 3 && change.files_old() == false, said(run));
        // The next run, which cannot keep the owner either, is no test here: put back.
        CHECK(::chown((change.workspace.tree / reference_file).c_str(), 0, 0) == 0,
              std::strerror(errno));
    }
}

// One way of failing one call at one of its numbers.
struct FailingCall {
    std::string faults;
    bool retried;
    std::string error; // the text of the error a failed run names
};

// Each call the tools make, failed at each of its numbers, once and from then on, in each way it
// can fail: the one table of them.
std::vector<FailingCall> every_failing_call()
{
    const struct {
        const char* call;
        std::vector<const char*> ways;
    } calls_failed[] = {
        {"open", {"EIO", "EMFILE"}},
        {"read", {"EIO", "EINTR", "short"}},
        {"write", {"ENOSPC", "EINTR", "short", "zero"}},
        {"fstat", {"EIO"}},
        {"stat", {"EIO"}},
        {"access", {"EACCES"}},
        {"rename", {"EIO"}},
        {"fsync", {"EIO"}},
        {"close", {"EIO"}},
        {"fchmod", {"EIO"}},
        {"flock", {"EIO"}},
    };
    // The error each way makes the call fail with, as a message names it: a write of nothing
    // is taken as EIO.
    const std::map<std::string, int> errors{
        {"EIO", EIO}, {"EMFILE", EMFILE}, {"ENOSPC", ENOSPC}, {"EACCES", EACCES}, {"zero", EIO}};
    std::vector<FailingCall> cases;
    for (const auto& failing : calls_failed) {
        CHECK(calls(failing.call) > 0, failing.call);
        for (const char* way : failing.ways) {
            // Interrupted and short calls are retried: the run goes on as if nothing happened.
            const bool retried = std::strcmp(way, "EINTR") == 0 || std::strcmp(way, "short") == 0;
            const auto error = errors.find(way);
            for (long nth = 1; nth <= calls(failing.call); ++nth) {
                for (const char* onward : {"", "+"}) {
                    if (*onward == '+' && std::strcmp(way, "EINTR") == 0) {
                        continue; // interrupted for ever is no failure a system makes
                    }
                    cases.push_back(
                        {std::string(failing.call) + ":" + std::to_string(nth) + onward + ":" + way,
                         retried, error == errors.end() ? "" : std::strerror(error->second)});
                }
            }
        }
    }
    return cases;
}

// Each call failed at each of its numbers, once and from then on.
void test_every_call_failed_at_each_number()
{
    if (::geteuid() == 0) {
        check_a_failed_fchown_is_named();
    }
    const std::vector<FailingCall> cases = every_failing_call();
    in_parallel(cases.size(), [&](std::size_t i) {
        const std::string& faults = cases[i].faults;
        const Change change;
        const ProgramRun run = change.run_with(faults);
        CHECK(!cases[i].retried || run.status == 0, faults + ": " + said(run));
        // A run that fails names the error it met, not another cause.
        CHECK(run.status == 0 || run.status == -1 || !change.fired() || cases[i].error.empty() ||
                  contains(run.err, ": " + cases[i].error),
              faults + ": not named '" + cases[i].error + "'; " + said(run));
        // Every descriptor it opened is closed, however it ended by itself.
        CHECK(run.status == -1 || unclosed_descriptors(change) == 0,
              faults + ": " + std::to_string(unclosed_descriptors(change)) +
                  " descriptors left open; " + said(run));
        check_the_truth(change, run, faults);
    });
}

// Without statx and name_to_handle_at (an older kernel, a seccomp filter), the file system's
// device is all that tells where a folder or file is: when fstat fails too, nothing does, and the
// run refuses the tree rather than skip the mount check. fstat fails for good from each of its
// calls on; one that fails only once is taken again by the read that follows the lookup.
void test_a_run_that_cannot_tell_mounts_refuses()
{
    const std::string blind = "statx:1+:ENOSYS,handle:1+:EOPNOTSUPP";
    const Change counted;
    const ProgramRun clean = counted.run_with(blind);
    CHECK(clean.status == 0 && counted.wholly_new(), said(clean));
    std::ifstream counts(counted.workspace.folder / "calls");
    long fstats = 0;
    for (std::string call; counts >> call >> fstats && call != "fstat";) {
    }
    // More than with statx: the mount check's own.
    CHECK(fstats > calls("fstat"), "fstat calls without statx: " + std::to_string(fstats));
    const fs::path refusals = counted.workspace.folder / "refusals";
    fs::create_directories(refusals);
    in_parallel(static_cast<std::size_t>(fstats), [&](std::size_t i) {
        const std::string faults = blind + ",fstat:" + std::to_string(i + 1) + "+:EIO";
        const Change change;
        const ProgramRun run = change.run_with(faults);
        if (contains(run.err, "cannot tell the file system of ")) {
            write_text(refusals / std::to_string(i + 1), run.err);
            CHECK(run.status == 2 && change.files_old(), faults + ": " + said(run));
        }
        check_the_truth(change, run, faults);
    });
    CHECK(!fs::is_empty(refusals), "no run refused for want of the file system's device");
}

// The power cut after each call that changes or syncs a file: every file whole on the disk that
// is left, and the next runs set the tree right.
void test_a_power_cut_after_any_change()
{
    in_parallel(static_cast<std::size_t>(calls("change")) + 1, [](std::size_t i) {
        const long cut = static_cast<long>(i) + 1;
        const Change change;
        const DiskImage before = disk_image(change.workspace.tree);
        const ProgramRun run = change.run_with("", cut);
        cut_power(change.workspace.tree, before, change.records);
        check_the_truth(change, run.status == 0 ? ProgramRun{-1, "", ""} : run,
                        "power cut at change " + std::to_string(cut));
    });
}

// SIGKILL, SIGTERM and SIGINT at each call that writes, syncs, renames or removes, and a power cut
// after the run that follows a killed one.
void test_a_run_stopped_at_any_call()
{
    std::vector<std::string> cases;
    for (const char* call : {"open", "write", "fsync", "close", "rename", "unlink"}) {
        for (const char* action : {"kill", "term", "int"}) {
            for (long nth = 1; nth <= calls(call); ++nth) {
                cases.push_back(std::string(call) + ":" + std::to_string(nth) + ":" + action);
            }
        }
    }
    in_parallel(cases.size(), [&](std::size_t i) {
        const std::string& faults = cases[i];
        const Change change;
        const ProgramRun run = change.run_with(faults);
        CHECK(change.fired() && run.status == -1, faults + ": " + said(run));
        // SIGINT and SIGTERM remove the temporary file the run was writing.
        if (!contains(faults, "kill")) {
            CHECK(files_not_whole(change).empty() &&
                      snapshot(change.workspace.tree).size() == std::size(tree_files),
                  faults + ": " + change.state());
        }
        // The run after, cut off by a power cut once it is done, leaves the tree as it said. The
        // disk holds what the killed run left, its syncs taken as done.
        if (!first_seen("the run after and a power cut", snapshot(change.workspace.tree))) {
            return;
        }
        fs::remove_all(change.records);
        fs::create_directories(change.records);
        const DiskImage before = disk_image(change.workspace.tree);
        const ProgramRun next = change.run_with("");
        CHECK(next.status == 0 && change.wholly_new(), faults + "; the run after: " + said(next));
        cut_power(change.workspace.tree, before, change.records);
        CHECK(files_not_whole(change).empty(), faults + "; after the cut: " + change.state());
        check_the_next_runs(change, faults + ", then a power cut after the next run");
    });
}

// Starts globe_tables on the change, its output thrown away, as a user starts it: -1 if it could
// not be started. Spawned, not forked, as run_program() does: a fork copies the sanitizers' page
// tables.
pid_t start_quietly(const Change& change)
{
    std::vector<std::string> argv{globe_tables,  "--root",      change.workspace.tree.string(),
                                  "--banner",    change.banner, "--picture",
                                  change.picture};
    std::vector<std::string> variables = without_leak_check();
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "ASAN_OPTIONS=", 13) != 0) {
            variables.emplace_back(*entry);
        }
    }
    const auto pointers = [](std::vector<std::string>& strings) {
        std::vector<char*> pointed(strings.size() + 1, nullptr);
        std::transform(strings.begin(), strings.end(), pointed.begin(),
                       [](std::string& string) { return string.data(); });
        return pointed;
    };
    const std::vector<char*> args = pointers(argv);
    const std::vector<char*> envp = pointers(variables);
    posix_spawn_file_actions_t quiet;
    pid_t pid = -1;
    const bool spawned =
        posix_spawn_file_actions_init(&quiet) == 0 &&
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0) == 0 &&
        posix_spawn_file_actions_adddup2(&quiet, 1, 2) == 0 &&
        posix_spawn(&pid, args[0], &quiet, nullptr, args.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&quiet);
    return spawned ? pid : -1;
}

// The signals at moments from outside, as a user's ^C or a kill comes: spread evenly over the
// time a whole run takes, each at a random point of its share, so that no run is signalled after
// the end. The stops at each call above catch each call; these catch the moments between them.
void test_a_run_signalled_at_random_moments()
{
    const int signals[] = {SIGKILL, SIGTERM, SIGINT};
    const std::size_t runs_each = 20;
    // The shortest of a few whole runs: the runs side by side below are no faster.
    auto span = std::chrono::microseconds::max();
    for (int timing = 0; timing < 3; ++timing) {
        const Change timed;
        const auto start = std::chrono::steady_clock::now();
        const pid_t whole = start_quietly(timed);
        int whole_status = 0;
        CHECK(whole > 0 && ::waitpid(whole, &whole_status, 0) == whole && WIFEXITED(whole_status) &&
                  WEXITSTATUS(whole_status) == 0,
              "a run without signals failed");
        span = std::min(span, std::chrono::duration_cast<std::chrono::microseconds>(
                                  std::chrono::steady_clock::now() - start));
    }
    in_parallel(runs_each * std::size(signals), [&](std::size_t i) {
        const int signal_number = signals[i % std::size(signals)];
        const Change change;
        const pid_t pid = start_quietly(change);
        CHECK(pid > 0, "cannot run " + globe_tables);
        if (pid <= 0) {
            return;
        }
        // The point within the share: the run's number scattered by Knuth's multiplicative hash,
        // the same in every run of the test.
        const std::uint64_t scattered = (std::uint64_t{i} * 2654435761U) >> 7U;
        const std::size_t share = i / std::size(signals);
        const auto step = span / runs_each;
        std::this_thread::sleep_for(
            step * share +
            std::chrono::microseconds(scattered % static_cast<std::uint64_t>(step.count() + 1)));
        ::kill(pid, signal_number);
        int status = 0;
        ::waitpid(pid, &status, 0);
        const std::string context = "signal " + std::to_string(signal_number) + " in run " +
                                    std::to_string(i) + " (" +
                                    (WIFEXITED(status) ? "it had ended" : "it stopped") + ")";
        CHECK(files_not_whole(change).empty(), context + ": " + change.state());
        if (signal_number != SIGKILL) {
            CHECK(snapshot(change.workspace.tree).size() == std::size(tree_files),
                  context + ": left " + change.state());
        }
        check_the_next_runs(change, context);
    });
}

// A temporary file of the writer's name that a killed run left is removed by the next run; one
// that is no such leftover (a link, another user's, of two links, another name) is not.
void test_leftovers_are_removed_and_nothing_else()
{
    const Change change;
    const fs::path globe = change.workspace.tree / "globe";
    const fs::path leftover = globe / ".globe_data.inc.new-Abc123";
    write_text(leftover, "half a file");
    const std::string others[] = {".globe_data.inc.new-Abc12", ".globe.cpp.new-Abc123",
                                  ".globe_data.inc.old-Abc123", ".globe_data.inc.new-Abc12!"};
    for (const std::string& other : others) {
        write_text(globe / other, "someone's\n");
    }
    fs::create_hard_link(globe / others[0], globe / ".globe_data.inc.new-Two222");
    fs::create_symlink(change.workspace.folder / "outside", globe / ".globe_data.inc.new-Lnk333");
    const ProgramRun check = change.run({}, {"--check"});
    CHECK(check.status == 1 && fs::exists(leftover), said(check));
    const ProgramRun run = change.run();
    CHECK(run.status == 0 && change.wholly_new() == false, said(run));
    CHECK(!fs::exists(leftover), change.state());
    for (const std::string& other : others) {
        CHECK(fs::exists(globe / other), other);
    }
    CHECK(fs::exists(globe / ".globe_data.inc.new-Two222"), "a file of two links");
    CHECK(fs::is_symlink(globe / ".globe_data.inc.new-Lnk333"), "a link");
}

// A path to the root through a symbolic link, and folders above the root that others may write.
void test_the_root_path_and_its_parents()
{
    const Change change;
    const fs::path link = change.workspace.folder / "link";
    fs::create_directory_symlink(change.workspace.tree, link);
    const ProgramRun through_link = change.workspace.run({"--check", "--root", link.string()});
    CHECK(through_link.status == 2, said(through_link));
    CHECK(through_link.err == "globe_tables: cannot work in " + link.string() +
                                  ": a folder on its path is a symbolic link, and globe_tables "
                                  "follows none (give the path without it)\n",
          said(through_link));
    const ProgramRun inside = change.workspace.run(
        {"--check", "--root", (change.workspace.tree / "globe" / "..").string()});
    CHECK(inside.status == 0 || inside.status == 1, said(inside));

    // A folder above the tree that anyone may write (no sticky bit), then one of the group.
    for (const unsigned mode : {0777U, 0775U}) {
        fs::permissions(change.workspace.folder, fs::perms(mode));
        const ProgramRun run = change.run();
        CHECK(run.status == 2, said(run));
        CHECK(contains(run.err, "cannot work in " + change.workspace.tree.string() +
                                    ": the folder " + change.workspace.folder.string() +
                                    " above it may be written by other users"),
              said(run));
        CHECK(change.wholly_old(), change.state());
    }
    // With the sticky bit, as /tmp has, others may not move what is not theirs.
    fs::permissions(change.workspace.folder, fs::perms(01777));
    const ProgramRun sticky = change.run();
    CHECK(sticky.status == 0, said(sticky));
    fs::permissions(change.workspace.folder, fs::perms(0700));
}

// Brief waits for the lock: of whole polls and of none, and waits that end between two polls.
void test_a_held_lock_makes_a_run_wait_then_give_up()
{
    for (const char* wait : {"100", "50", "1", "0"}) {
        const Change change;
        const int fd = ::open(change.workspace.tree.c_str(), O_RDONLY | O_DIRECTORY);
        CHECK(fd >= 0 && ::flock(fd, LOCK_EX) == 0, std::strerror(errno));
        const ProgramRun run = change.run({std::string("GLOBE_TABLES_WAIT_MS=") + wait});
        ::close(fd);
        const std::string context = std::string("a wait of ") + wait + " ms: " + said(run);
        CHECK(run.status == 2, context);
        CHECK(run.err == "globe_tables: another run of globe_tables holds the tree " +
                             change.workspace.tree.string() + "; try again when it has finished\n",
              context);
        CHECK(change.wholly_old(), change.state());
    }
}

void test_two_runs_at_once_lose_no_edit()
{
    const Change change;
    // The first run holds the tree for a while at its first sync; the second starts then.
    ProgramRun banner_run;
    std::thread banner_thread([&] {
        banner_run = change.workspace.run({"--banner", change.banner},
                                          change.environment("fsync:1:pause:300"));
    });
    while (!change.fired()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const ProgramRun picture_run = change.workspace.run({"--picture", change.picture});
    banner_thread.join();
    CHECK(banner_run.status == 0, said(banner_run));
    CHECK(picture_run.status == 0, said(picture_run));
    CHECK(change.wholly_new(), change.state());
}

void test_fifty_runs_at_once_never_mix()
{
    // Half the runs write one banner, half another; whoever is last, the tree is wholly one.
    const Change change;
    const std::string other = change.workspace.switched("banner.txt", 2, 10);
    std::atomic<bool> running{true};
    // Removing what git clean removes, over and over, cannot take the lock away.
    std::thread cleaner([&] {
        while (running) {
            std::error_code ignored;
            fs::remove(change.workspace.tree / ".globe_tables.lock", ignored);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::vector<std::thread> runs;
    std::vector<ProgramRun> results(50);
    for (std::size_t i = 0; i < results.size(); ++i) {
        runs.emplace_back([&, i] {
            results[i] = change.workspace.run({"--banner", i % 2 == 0 ? change.banner : other});
        });
    }
    for (std::thread& run : runs) {
        run.join();
    }
    running = false;
    cleaner.join();
    for (const ProgramRun& run : results) {
        CHECK(run.status == 0, said(run));
    }
    const std::string shown_banner = read_text(change.workspace.tree / banner_picture);
    const std::string winner = shown_banner == read_text(change.banner) ? change.banner : other;
    // The tree is what one run writes alone.
    const Workspace alone(globe_tables, source_root);
    alone.run({"--banner", winner});
    Tree expected = snapshot(alone.tree);
    CHECK(snapshot(change.workspace.tree) == expected, "a mixed tree after 50 runs");
}

void test_a_file_changed_under_the_run_is_not_replaced()
{
    // Another program edits the module at each sync: an edit made before its replacement is found
    // and kept, one made after it is an edit of the new file; none is ever lost.
    for (long nth = 1; nth <= calls("fsync"); ++nth) {
        const Change change;
        const fs::path module = change.workspace.tree / module_file;
        const ProgramRun run =
            change.run_with("fsync:" + std::to_string(nth) + ":touch:" + module.string());
        const std::string context = "edited at fsync " + std::to_string(nth) + ": " + said(run);
        const std::string edit = "/* another program's edit */\n";
        const std::string text = read_text(module);
        CHECK(text.size() > edit.size() &&
                  text.compare(text.size() - edit.size(), edit.size(), edit) == 0,
              context);
        if (run.status == 0) {
            CHECK(text == change.new_tree.at(module_file).text + edit, context);
            continue;
        }
        CHECK(run.status == 3 || run.status == 2, context);
        CHECK(text == change.old_tree.at(module_file).text + edit, context);
        CHECK(contains(run.err, module.string() +
                                    " changed while globe_tables ran (another program wrote it); "
                                    "run globe_tables again on the new text"),
              context);
    }
}

void test_links_and_second_names_are_refused()
{
    const struct {
        const char* what;
        const char* file;
        void (*make)(const Change&, const fs::path&);
        bool read_refuses; // a --check, which only reads, refuses it too
        std::string said;  // with "%" for the tree
    } cases[] = {
        {"a file that is a symbolic link to a file outside", banner_picture,
         [](const Change& change, const fs::path& path) {
             const fs::path real = change.workspace.folder / "elsewhere" / "banner.txt";
             fs::create_directories(real.parent_path());
             fs::rename(path, real);
             fs::create_symlink(real, path);
             // Copies beside the link's target, which no run may take for its own.
             write_text(real.parent_path() / ".banner.txt.new-Abc123", "kept\n");
             write_text(real.parent_path() / ".banner.txt.old-Abc123", "kept\n");
         },
         true,
         "%/globe/pictures/banner.txt is a symbolic link: globe_tables reads and writes only "
         "regular files and folders inside the tree, never what a link names"},
        {"a folder that is a symbolic link", reference_file,
         [](const Change& change, const fs::path& path) {
             const fs::path real = change.workspace.folder / "progs";
             fs::rename(path.parent_path(), real);
             fs::create_symlink(real, path.parent_path());
         },
         true,
         "%/progs is a symbolic link: globe_tables reads and writes only regular files and "
         "folders inside the tree, never what a link names"},
        {"a generated file that is a second name of the other", reference_file,
         [](const Change& change, const fs::path& path) {
             fs::remove(path);
             fs::create_hard_link(change.workspace.tree / module_file, path);
         },
         true,
         "%/progs/reference_data.inc and %/globe/globe_data.inc are one file (two names for "
         "it): globe_tables writes each of them in full, so they must be separate files"},
        {"a second hard link", module_file,
         [](const Change&, const fs::path& path) {
             fs::create_hard_link(path, path.string() + ".link");
         },
         false,
         "%/globe/globe_data.inc has 2 hard links, which replacing it would leave with the old "
         "text"},
        {"a read-only file", reference_file,
         [](const Change&, const fs::path& path) { fs::permissions(path, fs::perms(0444)); }, false,
         "%/progs/reference_data.inc is read-only: make it writable (chmod u+w)"},
    };
    for (const auto& c : cases) {
        const Change change;
        c.make(change, change.workspace.tree / c.file);
        const Tree before = snapshot(change.workspace.folder);
        for (const char* check : {"--check", "--banner"}) {
            const ProgramRun run =
                std::string(check) == "--check" ? change.run({}, {check}) : change.run();
            const std::string expected = change.workspace.with_folders(c.said);
            const std::string context = std::string(c.what) + ", " + check + ": " + said(run);
            if (std::string(check) == "--check" && !c.read_refuses) {
                CHECK(run.status == 1, context);
                continue;
            }
            CHECK(run.status == 2, context);
            CHECK(contains(run.err, "globe_tables: " + expected), context);
            CHECK(snapshot(change.workspace.folder) == before, context);
        }
    }
}

void test_owners_groups_and_modes_kept()
{
    const bool root = ::geteuid() == 0;
    const struct {
        const char* what;
        uid_t user; // or the caller when not root
        gid_t group;
    } owners[] = {{"another user and group", 1234, 5678},
                  {"the caller's user, another group", 0, 5678}};
    for (const auto& owner : owners) {
        // Set-user-ID and set-group-ID do not pass to the new file; the owner and group stay.
        const Change change;
        const fs::path picture = change.workspace.tree / banner_picture;
        if (root) {
            CHECK(::chown(picture.c_str(), owner.user, owner.group) == 0, std::strerror(errno));
        }
        CHECK(::chmod(picture.c_str(), 06754) == 0, std::strerror(errno));
        const ProgramRun run = change.workspace.run({"--banner", change.banner});
        CHECK(run.status == 0, said(run));
        struct stat status {};
        CHECK(::stat(picture.c_str(), &status) == 0, std::strerror(errno));
        CHECK((status.st_mode & 07777) == 0754, owner.what);
        if (root) {
            CHECK(status.st_uid == owner.user && status.st_gid == owner.group, owner.what);
        }
    }
}

void test_odd_and_huge_input_is_refused_at_once()
{
    const Change change;
    const fs::path fifo = change.workspace.pictures / "fifo.txt";
    CHECK(::mkfifo(fifo.c_str(), 0644) == 0, std::strerror(errno));
    const fs::path huge = change.workspace.pictures / "huge.txt";
    write_text(huge, "");
    fs::resize_file(huge, std::uintmax_t{1} << 30); // 1 GB, sparse
    const fs::path big_file = change.workspace.tree / module_file;
    const std::string module_text = read_text(big_file);

    const struct {
        std::vector<std::string> arguments;
        std::string said;
    } cases[] = {
        {{"--banner", fifo.string()},
         "cannot read " + fifo.string() + ": it is a FIFO, not a regular file"},
        {{"--banner", "/dev/zero"}, "cannot read /dev/zero: it is a device, not a regular file"},
        {{"--picture", change.workspace.pictures.string()},
         "cannot read " + change.workspace.pictures.string() +
             ": it is a folder, not a regular file"},
        {{"--picture", huge.string()},
         "cannot read " + huge.string() +
             ": it has 1073741824 bytes, more than the 65536 it may have"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = change.workspace.run(c.arguments);
        CHECK(run.status == 2, said(run));
        CHECK(run.err == "globe_tables: " + c.said + "\n", said(run));
    }
    // A generated file past its limit.
    fs::resize_file(big_file, std::uintmax_t{2} << 20);
    const ProgramRun run = change.workspace.run({"--banner", change.banner});
    CHECK(run.status == 2, said(run));
    CHECK(contains(run.err, "it has 2097152 bytes, more than the 1048576 it may have"), said(run));
    write_text(big_file, module_text);
    CHECK(change.wholly_old(), change.state());

    // Nothing was read whole: no run took a quarter of the huge file's size, sanitizers' shadow
    // memory included.
    struct rusage usage {};
    CHECK(::getrusage(RUSAGE_CHILDREN, &usage) == 0, std::strerror(errno));
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-union-access): glibc's field, in kilobytes
    CHECK(usage.ru_maxrss < 256L * 1024, std::to_string(usage.ru_maxrss) + " kB");
}

// Runs globe_tables through the shell, its standard output redirected as `redirection` says.
ProgramRun run_with_output(const std::string& redirection,
                           const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" " + redirection,
                                  globe_tables};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_program(argv);
}

void test_output_that_cannot_be_written_changes_nothing()
{
    const Change change;
    const std::vector<std::string> arguments{"--root", change.workspace.tree.string(), "--banner",
                                             change.banner};
    const ProgramRun full = run_with_output(">/dev/full", arguments);
    CHECK(full.status == 2, said(full));
    CHECK(full.err == "globe_tables: cannot write the list of changes: No space left on "
                      "device\nglobe_tables: no file was changed\n",
          said(full));
    CHECK(change.wholly_old(), change.state());

    // Closed: no file the run opens takes its place, and the lost report is said.
    const ProgramRun closed = run_with_output(">&-", arguments);
    CHECK(closed.status == 2, said(closed));
    CHECK(contains(closed.err, "no file was changed"), said(closed));
    CHECK(change.wholly_old(), change.state());

    const ProgramRun help = run_with_output(">/dev/full", {"--help"});
    CHECK(help.status == 2, said(help));
    CHECK(help.err == "globe_tables: cannot write the usage: No space left on device\n",
          said(help));
}

void test_arguments_and_pictures_told_apart()
{
    const Change change;
    const std::string half_blocks = "\xe2\x96\x80\xe2\x96\x84\xe2\x96\x88 \n";
    write_text(change.workspace.pictures / "blocks.txt", half_blocks);
    const struct {
        std::vector<std::string> arguments;
        std::string said;
    } cases[] = {
        {{"--banner", change.banner, "--banner", change.banner},
         "--banner is given twice; give each option once"},
        {{"--check", "--check", "--banner", change.banner},
         "--check is given twice; give each option once"},
        {{"--banner", "@/blocks.txt"},
         "@/blocks.txt:1:1: '\xe2\x96\x80' (U+2580) is not an LED: '#' draws a lit one and '.' an "
         "unlit one (this picture is drawn in half blocks: draw it to edit with show_globe "
         "--ascii)"},
        {{"--banner", "@/new\nline\x1b.txt"},
         "cannot read @/new\\nline\\x1b.txt: No such file or directory"},
        {{"--trust-owner", "no-such-user-here", "--banner", change.banner},
         "cannot trust user no-such-user-here: there is no such user"},
        {{"--trust-owner"}, "--trust-owner takes a user after it"},
        // A number past a uid's range does not wrap to another user, root above all.
        {{"--trust-owner", "4294967296", "--check"},
         "cannot trust user 4294967296: there is no such user"},
        {{"--trust-owner", "8589934592", "--check"},
         "cannot trust user 8589934592: there is no such user"},
        {{"--trust-owner", "4294967295", "--check"},
         "cannot trust user 4294967295: there is no such user"},
        {{"--trust-owner", "18446744073709551616", "--check"},
         "cannot trust user 18446744073709551616: there is no such user"},
        {{"--trust-owner", "-1", "--check"}, "cannot trust user -1: there is no such user"},
        // C1 controls, and characters that reorder or hide text, are shown by code point.
        {{"--banner", "@/a\xc2\x9b"
                      "31m\xe2\x80\xae"
                      "txt.\xe2\x80\x8b\xc2\xad\xa1"},
         "cannot read @/a\\u009b31m\\u202etxt.\\u200b\\u00ad\\xa1: No such file or directory"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = change.workspace.run(c.arguments);
        CHECK(run.status == 2, said(run));
        CHECK(run.err == "globe_tables: " + change.workspace.with_folders(c.said) + "\n",
              said(run));
        CHECK(change.wholly_old(), change.state());
    }
}

// As root, in trees of another user (nobody), and runs as that user.

const uid_t nobody = 65534;

void give_to_nobody(const fs::path& folder)
{
    CHECK(::chown(folder.c_str(), nobody, nobody) == 0, std::strerror(errno));
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        CHECK(::lchown(entry.path().c_str(), nobody, nobody) == 0, entry.path().string());
    }
}

void test_a_tree_of_another_user_is_refused_unless_trusted()
{
    const Change change;
    give_to_nobody(change.workspace.tree);
    const ProgramRun refused = change.run();
    CHECK(refused.status == 2, said(refused));
    CHECK(refused.err == "globe_tables: cannot work in " + change.workspace.tree.string() +
                             ": it belongs to user nobody, not to you (root), and a run there "
                             "would act on what that user wrote; if you trust nobody, give "
                             "--trust-owner nobody or set GLOBE_TABLES_TRUST_OWNER=nobody\n",
          said(refused));
    CHECK(change.files_old(), change.state());
    const ProgramRun by_option = change.run({}, {"--check", "--trust-owner", "nobody"});
    CHECK(by_option.status == 1, said(by_option));
    const ProgramRun by_environment = change.run({"GLOBE_TABLES_TRUST_OWNER=65534"});
    CHECK(by_environment.status == 0, said(by_environment));
}

// renameat2(RENAME_EXCHANGE), which glibc may not wrap.
int exchange(const fs::path& one, const fs::path& other)
{
    return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, one.c_str(), AT_FDCWD, other.c_str(),
                                      2 /* RENAME_EXCHANGE */));
}

// Every moment of a run, as the fault library counts its calls, at which another program may swap
// a name the run is about to look up: before the run (""), before each call that takes a name,
// once ("CALL:N:swap"), and before it and every later call of its kind, the two names trading
// places at each ("CALL:N+:swap"). Between calls that take no name a swap is as if made before
// the next one.
std::vector<std::string> swap_moments(const std::map<std::string, long>& counts)
{
    std::vector<std::string> moments{""};
    for (const char* call :
         {"open", "stat", "access", "link", "rename", "unlink", "statx", "handle"}) {
        const auto found = counts.find(call);
        for (long nth = 1; found != counts.end() && nth <= found->second; ++nth) {
            for (const char* onward : {"", "+"}) {
                // cppcheck-suppress useStlAlgorithm ; two nested counts, no one range to transform
                moments.push_back(std::string(call) + ":" + std::to_string(nth) + onward + ":swap");
            }
        }
    }
    return moments;
}

// Runs globe_tables with ARGUMENTS (before the change's pictures) once without a swap, then once
// for each moment of that run that a swap of `one` and `other` can fall in, each run on the tree
// as it was: `one` swapped back if a run left it swapped, and the tree's own files (under `root`)
// their old selves again. Every run must work or refuse; returns how many refused, of how many.
std::pair<int, int> runs_at_every_swap(const Change& change, const fs::path& root,
                                       const fs::path& one, const fs::path& other,
                                       const std::vector<std::string>& arguments,
                                       const std::vector<std::string>& settings)
{
    const auto run_with = [&](const std::string& faults) {
        std::vector<std::string> environment = change.environment(faults);
        environment.insert(environment.end(), settings.begin(), settings.end());
        environment.push_back("GLOBE_SWAP=" + one.string());
        environment.push_back("GLOBE_SWAP_WITH=" + other.string());
        return change.run(environment, arguments);
    };
    const auto put_back = [&] {
        if (fs::is_symlink(one)) {
            CHECK(exchange(one, other) == 0, one.string() + ": " + std::strerror(errno));
        }
        for (const char* file : tree_files) {
            write_text(root / file, change.old_tree.at(file).text);
            fs::permissions(root / file, fs::perms(change.old_tree.at(file).mode));
        }
    };
    const ProgramRun clean = run_with("");
    CHECK(clean.status == 0 || clean.status == 2, said(clean));
    int refused = 0;
    int runs = 0;
    int left_swapped = 0;
    for (const std::string& moment : swap_moments(counted_calls(change))) {
        put_back();
        if (moment.empty()) {
            CHECK(exchange(one, other) == 0, one.string() + ": " + std::strerror(errno));
        }
        const ProgramRun run = run_with(moment);
        CHECK(run.status == 0 || run.status == 2,
              (moment.empty() ? "swapped before the run" : moment) + ": " + said(run));
        refused += run.status == 2 ? 1 : 0;
        left_swapped += !moment.empty() && fs::is_symlink(one) ? 1 : 0;
        ++runs;
    }
    put_back();
    // A run that met its one swap in the run leaves the names swapped: the library's swaps happen.
    CHECK(left_swapped > 0, "no run met a swap of " + one.string());
    return {refused, runs};
}

// The files of `after` that are not as in `before`, for messages.
std::string changed_files(const Tree& before, const Tree& after)
{
    std::string changed;
    for (const auto& [path, file] : after) {
        if (before.count(path) == 0 || !(before.at(path) == file)) {
            changed += " " + path;
        }
    }
    return changed;
}

// A folder of the tree, which another user owns, swapped for a link to a folder only root may write
// (like globe/ to be taken for it) at every moment a run looks a name up. A tree of another user is
// refused unless trusted; a trusted one is worked in, or refused when the run sees the swap; and
// whatever a run did, nothing appeared or changed outside the tree.
void test_a_folder_swapped_for_a_link_sends_nothing_outside()
{
    for (const bool trusted : {false, true}) {
        const Change change;
        const fs::path guarded = change.workspace.folder / "guarded";
        fs::copy(change.workspace.tree / "globe", guarded, fs::copy_options::recursive);
        const Tree guarded_before = snapshot(guarded);
        const fs::path link = change.workspace.tree / "swap";
        fs::create_symlink(guarded, link);
        give_to_nobody(change.workspace.tree);
        fs::permissions(change.workspace.folder, fs::perms(0755));
        std::vector<std::string> trust;
        if (trusted) {
            trust.emplace_back("GLOBE_TABLES_TRUST_OWNER=nobody");
        }
        const auto [refused, runs] = runs_at_every_swap(
            change, change.workspace.tree, change.workspace.tree / "globe", link, {}, trust);
        const Tree guarded_after = snapshot(guarded);
        CHECK(guarded_after == guarded_before,
              std::string(trusted ? "trusted" : "not trusted") +
                  ": changed outside the tree:" + changed_files(guarded_before, guarded_after));
        CHECK(trusted || refused == runs, std::to_string(refused) + " of " + std::to_string(runs));
    }
}

void test_what_another_user_may_not_write()
{
    const Change change;
    const auto as_nobody = [&](const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{"/usr/bin/setpriv",
                                      "--reuid=65534",
                                      "--regid=65534",
                                      "--clear-groups",
                                      globe_tables,
                                      "--root",
                                      change.workspace.tree.string(),
                                      "--trust-owner",
                                      "root"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return run_program(argv);
    };
    fs::permissions(change.workspace.folder, fs::perms(0755));
    fs::permissions(change.workspace.pictures, fs::perms(0755));
    fs::permissions(change.banner, fs::perms(0644));

    // A tree it cannot write: a --check still reads it; a change is refused.
    const ProgramRun check = as_nobody({"--check", "--banner", change.banner});
    CHECK(check.status == 1, said(check));
    const ProgramRun refused = as_nobody({"--banner", change.banner});
    CHECK(refused.status == 2, said(refused));
    CHECK(contains(refused.err, "Permission denied"), said(refused));
    CHECK(change.wholly_old(), change.state());

    // Folders it may write, files it may not: the file is named and nothing changes.
    fs::permissions(change.workspace.tree, fs::perms(0777));
    for (const fs::directory_entry& entry :
         fs::recursive_directory_iterator(change.workspace.tree)) {
        if (entry.is_directory()) {
            fs::permissions(entry.path(), fs::perms(0777));
        }
    }
    const Tree before = snapshot(change.workspace.tree);
    const ProgramRun run = as_nobody({"--banner", change.banner});
    CHECK(run.status == 2, said(run));
    CHECK(contains(run.err, "cannot change " + (change.workspace.tree / banner_picture).string() +
                                ": Permission denied (globe_tables writes only files you may "
                                "write); no file was changed"),
          said(run));
    CHECK(snapshot(change.workspace.tree) == before, change.state());
}

void test_a_bind_mount_is_a_second_name_or_refused()
{
    const struct {
        const char* what;
        const char* source; // bound over `target`: of the tree, or of a folder outside it
        bool outside;
        const char* target;
        const char* message;
    } cases[] = {
        {"the module bound over the reference copy", module_file, false, reference_file,
         "are one file (two names for it)"},
        {"a folder outside bound over progs", "progs", true, "progs",
         "/progs is a mount point (a file or folder mounted there from elsewhere"},
        {"a file outside bound over the reference copy", reference_file, true, reference_file,
         "/progs/reference_data.inc is a mount point (a file or folder mounted there from "
         "elsewhere"},
    };
    for (const auto& bound : cases) {
        const Change change;
        const fs::path outside = change.workspace.folder / "outside";
        fs::create_directories(outside);
        fs::copy(change.workspace.tree / "progs", outside / "progs");
        const Tree outside_before = snapshot(outside);
        const fs::path source = (bound.outside ? outside : change.workspace.tree) / bound.source;
        const fs::path target = change.workspace.tree / bound.target;
        if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            std::fprintf(stderr, "(no bind mount here: %s) ", std::strerror(errno));
            return;
        }
        const ProgramRun run = change.run();
        ::umount(target.c_str());
        CHECK(run.status == 2, std::string(bound.what) + ": " + said(run));
        CHECK(contains(run.err, bound.message), std::string(bound.what) + ": " + said(run));
        CHECK(snapshot(outside) == outside_before, std::string(bound.what) + ": changed outside");
        CHECK(change.wholly_old(), std::string(bound.what) + ": " + change.state());
    }
}

// A folder above the root that another user owns: the root swapped for a link to another tree of
// the caller's, in a folder only the caller may enter, at every moment a run looks a name up. No
// run follows it.
void test_a_parent_swap_sends_no_run_elsewhere()
{
    const Change change;
    const fs::path parent = change.workspace.folder / "P";
    fs::create_directory(parent);
    const fs::path guarded_folder = change.workspace.folder / "guarded";
    fs::create_directory(guarded_folder);
    fs::permissions(guarded_folder, fs::perms(0700));
    const fs::path guarded = guarded_folder / "t";
    fs::copy(change.workspace.tree, guarded, fs::copy_options::recursive);
    const Tree guarded_before = snapshot(guarded);
    const fs::path root = parent / "t";
    fs::rename(change.workspace.tree, root);
    fs::create_directory_symlink(guarded, parent / "swap");
    fs::permissions(change.workspace.folder, fs::perms(0755));
    give_to_nobody(parent);
    const auto [refused, runs] =
        runs_at_every_swap(change, root, root, parent / "swap",
                           {"--root", root.string(), "--trust-owner", "nobody"}, {});
    const Tree guarded_after = snapshot(guarded);
    CHECK(guarded_after == guarded_before,
          std::to_string(runs) + " runs (" + std::to_string(refused) +
              " refused) changed the guarded tree:" + changed_files(guarded_before, guarded_after));
}

// The mount check without statx (an older kernel, a seccomp filter): name_to_handle_at tells the
// mount, else the file system's device does; a folder mounted into the tree is refused either way.
void test_a_mount_is_found_without_statx()
{
    const struct {
        const char* faults;
        const char*
            mount; // "bind": a folder outside bound over progs; "tmpfs": another file system
    } cases[] = {
        {"statx:1+:ENOSYS", "bind"},
        {"statx:1+:EPERM", "tmpfs"},
        {"statx:1+:ENOSYS,handle:1+:EOPNOTSUPP", "tmpfs"},
    };
    for (const auto& c : cases) {
        const Change change;
        const fs::path outside = change.workspace.folder / "outside";
        fs::create_directories(outside);
        fs::copy(change.workspace.tree / "progs", outside);
        const Tree outside_before = snapshot(outside);
        const fs::path target = change.workspace.tree / "progs";
        const int mounted =
            std::string(c.mount) == "bind"
                ? ::mount(outside.c_str(), target.c_str(), nullptr, MS_BIND, nullptr)
                : ::mount("tmpfs", target.c_str(), "tmpfs", 0, nullptr);
        if (mounted != 0) {
            std::fprintf(stderr, "(no mount here: %s) ", std::strerror(errno));
            return;
        }
        if (std::string(c.mount) == "tmpfs") {
            fs::copy(outside, target);
        }
        const ProgramRun run = change.run_with(c.faults);
        ::umount(target.c_str());
        const std::string context = std::string(c.faults) + ", " + c.mount + ": " + said(run);
        CHECK(change.fired(), context);
        CHECK(run.status == 2, context);
        CHECK(contains(run.err, "/progs is a mount point"), context);
        CHECK(snapshot(outside) == outside_before, context);
        CHECK(change.files_old(), context);
    }
}

// A folder whose set-group-ID bit gives new files its group: a replaced file keeps its own.
void test_a_set_group_id_folder_keeps_the_group()
{
    const Change change;
    const fs::path pictures = change.workspace.tree / "globe" / "pictures";
    const gid_t staff = 50;
    CHECK(::chown(pictures.c_str(), 0, staff) == 0, std::strerror(errno));
    CHECK(::chmod(pictures.c_str(), 02775) == 0, std::strerror(errno));
    const fs::path picture = pictures / "banner.txt";
    CHECK(::chown(picture.c_str(), 0, 0) == 0 && ::chmod(picture.c_str(), 0664) == 0,
          std::strerror(errno));
    const ProgramRun run = change.run();
    CHECK(run.status == 0, said(run));
    struct stat status {};
    CHECK(::stat(picture.c_str(), &status) == 0, std::strerror(errno));
    CHECK(status.st_uid == 0 && status.st_gid == 0, "group " + std::to_string(status.st_gid));
    CHECK((status.st_mode & 07777) == 0664, std::to_string(status.st_mode & 07777));
}

// The suite in parts that ctest runs side by side: the fault enumerations each make thousands
// of runs, the longest of them under the sanitizers.
const named_test each_call_tests[] = {
    {"every call that can fail, failed at each of its numbers, once and for good",
     test_every_call_failed_at_each_number},
    {"a run that cannot tell the mount of a file refuses the tree",
     test_a_run_that_cannot_tell_mounts_refuses},
};

const named_test stop_tests[] = {
    {"a power cut after any change", test_a_power_cut_after_any_change},
    {"a run killed, terminated or interrupted at any call", test_a_run_stopped_at_any_call},
    {"a run signalled at random moments", test_a_run_signalled_at_random_moments},
};

const named_test run_tests[] = {
    // First, so that the memory its runs took is not mixed with that of the runs of other tests.
    {"FIFOs, devices, folders and huge files are refused at once",
     test_odd_and_huge_input_is_refused_at_once},
    {"a held lock makes a run wait, then give up", test_a_held_lock_makes_a_run_wait_then_give_up},
    {"two runs at once lose no edit", test_two_runs_at_once_lose_no_edit},
    {"fifty runs at once never mix, whatever is removed", test_fifty_runs_at_once_never_mix},
    {"a file changed under the run is not replaced",
     test_a_file_changed_under_the_run_is_not_replaced},
    {"leftovers of a killed run are removed, and nothing else",
     test_leftovers_are_removed_and_nothing_else},
    {"the root's path follows no link, and its parents are the caller's",
     test_the_root_path_and_its_parents},
    {"links and second names are refused", test_links_and_second_names_are_refused},
    {"owners, groups and modes are kept", test_owners_groups_and_modes_kept},
    {"output that cannot be written changes nothing",
     test_output_that_cannot_be_written_changes_nothing},
    {"repeated options, half blocks, odd file names and users",
     test_arguments_and_pictures_told_apart},
};

const named_test root_tests[] = {
    {"a tree of another user is refused unless trusted",
     test_a_tree_of_another_user_is_refused_unless_trusted},
    {"a folder swapped for a link at any moment of a run sends nothing outside the tree",
     test_a_folder_swapped_for_a_link_sends_nothing_outside},
    {"what the caller may not write is refused, and a --check still reads it",
     test_what_another_user_may_not_write},
    {"a bind mount of one file over another is a second name; one from outside is refused",
     test_a_bind_mount_is_a_second_name_or_refused},
    {"the root swapped for a link at any moment of a run sends it nowhere else",
     test_a_parent_swap_sends_no_run_elsewhere},
    {"a mount is found without statx", test_a_mount_is_found_without_statx},
    {"a set-group-ID folder does not change a file's group",
     test_a_set_group_id_folder_keeps_the_group},
};

struct suite_part {
    const char* name;  // as the command line gives it
    const char* suite; // as CUnit reports it
    const named_test* tests;
    std::size_t count;
};

template <std::size_t count>
constexpr suite_part part(const char* name, const char* suite, const named_test (&tests)[count])
{
    return {name, suite, tests, count};
}

const suite_part parts[] = {
    part("each-call", "globe_tables safety, each call failing", each_call_tests),
    part("stops", "globe_tables safety, runs stopped", stop_tests),
    part("runs", "globe_tables safety, runs", run_tests),
    part("root", "globe_tables safety, as root", root_tests),
};

} // namespace

int main(int argc, char** argv)
{
    const suite_part* chosen = nullptr;
    for (const suite_part& candidate : parts) {
        if (argc == 5 && std::strcmp(argv[4], candidate.name) == 0) {
            chosen = &candidate;
        }
    }
    if (chosen == nullptr) {
        std::fputs("usage: globe_tables_safety_test PATH_TO_GLOBE_TABLES SOURCE_ROOT "
                   "PATH_TO_FAULT_LIBRARY each-call|stops|runs|root\n",
                   stderr);
        return 2;
    }
    globe_tables = argv[1];
    source_root = argv[2];
    fault_library = argv[3];
    if (chosen->tests == root_tests) {
        const int skipped = 77;
        if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) {
            std::puts("not root, or no setpriv: the runs in trees of another user are skipped");
            return skipped;
        }
    }
    return run_suite(chosen->suite, chosen->tests, chosen->count);
}
