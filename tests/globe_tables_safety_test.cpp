// SPDX-License-Identifier: MIT
//
// globe_tables keeps its promises whatever happens around it: any file system call failing, once
// or for good, alone or in pairs; runs stopped or cut off by a power cut at any call; journals cut
// short or crafted; runs at once; links, second names and files of other users; odd and huge input;
// and output that cannot be written. Every case checks the status and the message against what is
// true of the tree, and that the tree ends wholly old or wholly new, with nothing left behind.
// Run as: globe_tables_safety_test PATH_TO_GLOBE_TABLES SOURCE_ROOT PATH_TO_FAULT_LIBRARY [--root]
// (with --root, the tests that need root alone; they are skipped, status 77, for another user).

#include "disk_model.h"
#include "run_program.h"
#include "suite_runner.h"
#include "tree_workspace.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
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
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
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
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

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
    const unsigned workers = std::max(1U, std::min(8U, std::thread::hardware_concurrency()));
    const Workspace reports(globe_tables, source_root);
    std::vector<pid_t> running;
    for (unsigned worker = 0; worker < workers; ++worker) {
        const pid_t pid = ::fork();
        if (pid == 0) {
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
        const char* asan = std::getenv("ASAN_OPTIONS");
        std::vector<std::string> settings{
            "LD_PRELOAD=" + fault_library, "GLOBE_FAULT=" + faults,
            "GLOBE_FAULT_FIRED=" + (workspace.folder / "fired").string(),
            "GLOBE_CALLS=" + (workspace.folder / "calls").string(),
            "GLOBE_DISK=" + records.string(),
            // A preloaded library comes before the sanitizers' runtime, which is fine here. The
            // leak check at each exit would double the cost of these thousands of runs, of a tool
            // that keeps its memory in containers alone; its other runs still have it.
            std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                ":verify_asan_link_order=0:detect_leaks=0"};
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

// How many calls of each kind a run without faults makes, as the fault library counts them.
const std::map<std::string, long>& calls_of_a_change()
{
    static const std::map<std::string, long> counts = [] {
        const Change change;
        const ProgramRun run = change.run_with("");
        CHECK(run.status == 0, said(run));
        std::map<std::string, long> read;
        std::ifstream file(change.workspace.folder / "calls");
        std::string call;
        for (long count = 0; file >> call >> count;) {
            read[call] = count;
        }
        return read;
    }();
    return counts;
}

long calls(const std::string& call)
{
    const auto found = calls_of_a_change().find(call);
    return found == calls_of_a_change().end() ? 0 : found->second;
}

// What a run under faults said against what is true: its status and message against the tree it
// left; then, after a power cut and the next run, the tree wholly old or wholly new as it said,
// and the next run's words true too.
void check_the_truth(const Change& change, const DiskImage& before, const ProgramRun& run,
                     const std::string& context)
{
    const std::string about = context + "; " + said(run) + "the tree: " + change.state();
    const bool reported_new = contains(run.out, "globe_tables: changed ");
    bool must_be_new = reported_new;
    bool must_be_old = false;
    switch (run.status) {
    case 0:
        CHECK(change.wholly_new(), about);
        CHECK(run.err.empty(), about);
        must_be_new = true;
        break;
    case 2:
        // Once it has listed the changes, it says that it made none.
        CHECK(run.out.empty() || contains(run.err, "no file was changed\n"), about);
        CHECK(contains(run.err, "globe_tables: "), about);
        CHECK(change.files_old(), about);
        CHECK(!reported_new, about);
        must_be_old = true;
        break;
    case 3:
        // It says what the next run does.
        must_be_new = contains(run.err, "the files are new") ||
                      contains(run.err, "finishes the change") ||
                      contains(run.err, "makes the change");
        must_be_old = contains(run.err, "puts the old files back");
        CHECK(must_be_new != must_be_old, about);
        break;
    case -1: // stopped by a signal or a power cut: it said nothing of the end
        break;
    default:
        CHECK(false, about);
    }

    cut_power(change.workspace.tree, before, change.records);
    const std::string cut = change.state();
    const ProgramRun next = change.run({}, {"--check"});
    const std::string after = about + "\nafter a power cut: " + cut +
                              "; the next run: " + said(next) + "the tree: " + change.state();
    CHECK(change.wholly_old() || change.wholly_new(), after);
    CHECK(!must_be_new || change.wholly_new(), after);
    CHECK(!must_be_old || change.wholly_old(), after);
    CHECK(next.status == (change.wholly_new() ? 0 : 1), after);
    CHECK(!contains(next.err, " are new") || change.wholly_new(), after);
    CHECK(!contains(next.err, " are old") || change.wholly_old(), after);
    // A run that finished leaves nothing for the next to do.
    CHECK(run.status != 0 || next.err.empty(), after);
}

// One run under `faults` (and a power cut at change `cut`), checked.
void run_checked(const std::string& faults, long cut, const std::string& context)
{
    const Change change;
    const DiskImage before = disk_image(change.workspace.tree);
    const ProgramRun run = change.run_with(faults, cut);
    check_the_truth(change, before, run, context);
}

// Each call, failed at each of its numbers, once and from then on: the one table of the calls the
// tools make and the ways each can fail.
void test_every_call_failed_at_each_number()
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
        {"link", {"EIO"}},
        {"rename", {"EIO"}},
        {"unlink", {"EIO"}},
        {"fsync", {"EIO"}},
        {"close", {"EIO"}},
        {"fchmod", {"EIO"}},
        {"flock", {"EIO"}},
    };
    if (::geteuid() == 0) {
        // fchown is called only for a file of another user, which root alone can make.
        for (const char* faults : {"fchown:1:EIO", "fchown:1+:EPERM"}) {
            const Change change;
            CHECK(::chown((change.workspace.tree / reference_file).c_str(), 1234, 5678) == 0,
                  std::strerror(errno));
            const DiskImage before = disk_image(change.workspace.tree);
            const ProgramRun run = change.run_with(faults);
            CHECK(change.fired() &&
                      contains(run.err, "cannot keep the owner (user 1234, group 5678) of "),
                  std::string(faults) + ": " + said(run));
            check_the_truth(change, before, run, faults);
        }
    }
    std::vector<std::pair<std::string, bool>> cases; // the faults, and whether they are retried
    for (const auto& failing : calls_failed) {
        CHECK(calls(failing.call) > 0, failing.call);
        for (const char* way : failing.ways) {
            // Interrupted and short calls are retried: the run goes on as if nothing happened.
            const bool retried = std::strcmp(way, "EINTR") == 0 || std::strcmp(way, "short") == 0;
            for (long nth = 1; nth <= calls(failing.call); ++nth) {
                for (const char* onward : {"", "+"}) {
                    if (*onward == '+' && std::strcmp(way, "EINTR") == 0) {
                        continue; // interrupted for ever is no failure a system makes
                    }
                    cases.emplace_back(std::string(failing.call) + ":" + std::to_string(nth) +
                                           onward + ":" + way,
                                       retried);
                }
            }
        }
    }
    in_parallel(cases.size(), [&](std::size_t i) {
        const std::string& faults = cases[i].first;
        const Change change;
        const DiskImage before = disk_image(change.workspace.tree);
        const ProgramRun run = change.run_with(faults);
        CHECK(!cases[i].second || run.status == 0, faults + ": " + said(run));
        check_the_truth(change, before, run, faults);
    });
}

// Every pair of failing renames, writes and fsyncs.
void test_every_pair_of_failures()
{
    std::vector<std::string> faults;
    for (const char* call : {"rename", "write", "fsync"}) {
        for (long nth = 1; nth <= calls(call); ++nth) {
            faults.push_back(std::string(call) + ":" + std::to_string(nth) + ":EIO");
        }
    }
    std::vector<std::string> pairs;
    for (std::size_t first = 0; first < faults.size(); ++first) {
        std::transform(faults.begin() + static_cast<std::ptrdiff_t>(first) + 1, faults.end(),
                       std::back_inserter(pairs),
                       [&](const std::string& second) { return faults[first] + "," + second; });
    }
    // A signal while a failure is being undone.
    for (long nth = 1; nth <= calls("rename"); ++nth) {
        for (const char* then : {"rename", "unlink", "fsync"}) {
            // cppcheck-suppress useStlAlgorithm ; one pair a call, as plain as it reads
            pairs.push_back("rename:" + std::to_string(nth) + ":EIO," + then + ":" +
                            std::to_string(calls(then) / 2) + "+:term");
        }
    }
    in_parallel(pairs.size(), [&](std::size_t i) { run_checked(pairs[i], 0, pairs[i]); });
}

// Every three failures among the steps that replace the files, put them back and clear up: the
// renames, the removals and the last syncs.
void test_every_three_failures_while_replacing()
{
    std::vector<std::string> faults;
    for (long nth = 1; nth <= calls("rename"); ++nth) {
        faults.push_back("rename:" + std::to_string(nth) + ":EIO");
    }
    for (long nth = 1; nth <= calls("unlink"); ++nth) {
        faults.push_back("unlink:" + std::to_string(nth) + ":EIO");
    }
    for (long nth = std::max(1L, calls("fsync") - 4); nth <= calls("fsync"); ++nth) {
        faults.push_back("fsync:" + std::to_string(nth) + ":EIO");
    }
    std::vector<std::string> triples;
    for (std::size_t first = 0; first < faults.size(); ++first) {
        for (std::size_t second = first + 1; second < faults.size(); ++second) {
            for (std::size_t third = second + 1; third < faults.size(); ++third) {
                // cppcheck-suppress useStlAlgorithm ; one triple a line, as plain as it reads
                triples.push_back(faults[first] + "," + faults[second] + "," + faults[third]);
            }
        }
    }
    in_parallel(triples.size(), [&](std::size_t i) { run_checked(triples[i], 0, triples[i]); });
}

// The power cut at every call that changes or syncs a file; then the next run, itself cut at each
// of its calls after a run killed while replacing.
void test_a_power_cut_at_any_call()
{
    in_parallel(static_cast<std::size_t>(calls("change")) + 1, [](std::size_t i) {
        const long cut = static_cast<long>(i) + 1;
        run_checked("", cut, "power cut at change " + std::to_string(cut));
    });
    in_parallel(static_cast<std::size_t>(calls("rename")), [](std::size_t i) {
        const long renamed = static_cast<long>(i) + 1;
        for (long cut = 1;; ++cut) {
            const Change change;
            change.run_with("rename:" + std::to_string(renamed) + ":kill");
            fs::remove(change.workspace.folder / "fired");
            const DiskImage before = disk_image(change.workspace.tree);
            const ProgramRun recovery = change.run_with("", cut, {"--check"});
            const std::string context = "killed at rename " + std::to_string(renamed) +
                                        ", the next run cut at change " + std::to_string(cut);
            const bool cut_off = change.fired();
            // What the recovery said is checked as a --check: it exits 0 with the tree new.
            CHECK(recovery.status == -1 || recovery.status == 0, context + ": " + said(recovery));
            cut_power(change.workspace.tree, before, change.records);
            const ProgramRun next = change.run({}, {"--check"});
            CHECK(change.wholly_new(), context + "; the run after: " + said(next) + change.state());
            CHECK(next.status == 0, context + ": " + said(next));
            CHECK(cut_off || next.err.empty(), context + ": " + said(next));
            if (!cut_off) {
                break;
            }
        }
    });
}

// The run that finishes a killed run's change, with each of its renames, syncs and removals
// failing: the change is finished by it or by the run after, and never said finished before.
void test_a_failing_recovery_is_finished_later()
{
    const char* const failing[] = {"rename", "fsync", "unlink", "stat"};
    in_parallel(4, [&](std::size_t i) {
        const char* call = failing[i];
        for (long nth = 1;; ++nth) {
            const Change change;
            change.run_with("rename:2:kill");
            fs::remove(change.workspace.folder / "fired");
            const DiskImage before = disk_image(change.workspace.tree);
            const std::string fault = std::string(call) + ":" + std::to_string(nth) + ":EIO";
            const ProgramRun recovery = change.run_with(fault, 0, {"--check"});
            if (!change.fired()) {
                CHECK(recovery.status == 0 && change.wholly_new(), fault + ": " + said(recovery));
                break;
            }
            const std::string context = fault + ": " + said(recovery) + change.state();
            CHECK(recovery.status == 0 || recovery.status == 2 || recovery.status == 3, context);
            CHECK(recovery.status != 0 || change.wholly_new(), context);
            CHECK(!contains(recovery.err, "finished the change") || change.wholly_new(), context);
            cut_power(change.workspace.tree, before, change.records);
            const ProgramRun next = change.run({}, {"--check"});
            CHECK(change.wholly_new(), context + "\nthe run after: " + said(next) + change.state());
        }
    });
}

void test_a_stopped_run_is_finished_or_undone_by_the_next()
{
    std::vector<std::pair<std::string, bool>> cases; // the faults, and whether they kill
    for (const char* call : {"write", "fsync", "rename", "unlink", "link"}) {
        for (const char* action : {"kill", "term", "int"}) {
            for (long nth = 1; nth <= calls(call); ++nth) {
                cases.emplace_back(std::string(call) + ":" + std::to_string(nth) + ":" + action,
                                   std::string(action) == "kill");
            }
        }
    }
    in_parallel(cases.size(), [&](std::size_t i) {
        const std::string& faults = cases[i].first;
        const bool killed = cases[i].second;
        const Change change;
        const ProgramRun run = change.run_with(faults);
        CHECK(change.fired() && run.status == -1, faults + ": " + said(run));
        // SIGINT and SIGTERM remove what the run made, or wait until it is done.
        CHECK(killed || change.wholly_old() || change.wholly_new(), faults + ": " + change.state());
        const ProgramRun next = change.run({}, {"--check"});
        CHECK(change.wholly_old() || change.wholly_new(),
              faults + "; the next run: " + said(next) + change.state());
        CHECK(next.status == (change.wholly_new() ? 0 : 1), faults + ": " + said(next));
    });
}

void test_a_killed_replacement_is_finished_and_said_so()
{
    const Change change;
    // The second rename: one file is new, three are old, the journal is there.
    change.run_with("rename:2:kill");
    CHECK(fs::exists(change.workspace.tree / ".globe_tables.journal"), change.state());
    const ProgramRun next = change.run({}, {"--check"});
    CHECK(next.status == 0, said(next));
    CHECK(next.err == "globe_tables: finished the change a stopped run had begun: " +
                          (change.workspace.tree / module_file).string() + ", " +
                          (change.workspace.tree / reference_file).string() + ", " +
                          (change.workspace.tree / banner_picture).string() + ", " +
                          (change.workspace.tree / globe_picture).string() + " are new\n",
          said(next));
    CHECK(change.wholly_new(), change.state());
}

// Journals as a stopped run leaves them, cut short at every byte, and crafted ones.
std::string base_name(const std::string& file)
{
    return fs::path(file).filename().string();
}

std::string copy_of(const std::string& file, const char* kind, const char* suffix = "Abc123")
{
    return "." + base_name(file) + "." + kind + "-" + suffix;
}

std::string planned_journal(const std::vector<std::string>& files)
{
    std::string text = "globe_tables journal 2\n";
    for (const std::string& file : files) {
        text += "copies " + file + " " + copy_of(file, "new") + " " + copy_of(file, "old") + "\n";
    }
    return text + "planned\n";
}

// The copies a run makes for `files`, the first `renamed` of them renamed over their files.
void make_copies(const Change& change, const std::vector<std::string>& files, std::size_t renamed)
{
    for (std::size_t i = 0; i < files.size(); ++i) {
        const fs::path file = change.workspace.tree / files[i];
        const fs::path new_copy = file.parent_path() / copy_of(files[i], "new");
        write_text(new_copy, change.new_tree.at(files[i]).text);
        fs::permissions(new_copy, fs::perms(change.new_tree.at(files[i]).mode));
        fs::create_hard_link(file, file.parent_path() / copy_of(files[i], "old"));
        if (i < renamed) {
            fs::rename(new_copy, file);
        }
    }
}

std::vector<std::string> all_files()
{
    return {std::begin(tree_files), std::end(tree_files)};
}

void test_a_journal_cut_short_at_any_byte()
{
    const std::string planned = planned_journal(all_files());
    const struct {
        const char* what;
        std::size_t copies_made; // 0: none; else all, this many minus one renamed
        std::string written;     // the journal before the line being written
        std::string line;        // the line being written
        bool new_when_whole;     // the tree once the line is written in full
    } states[] = {
        {"the plan", 0, "", planned, true},
        {"the ready mark", 1, planned, "ready\n", true},
        {"the undo mark", 2, planned + "ready\n", "undo\n", false},
    };
    for (const auto& state : states) {
        for (std::size_t length = 0; length <= state.line.size(); ++length) {
            const Change change;
            if (state.copies_made > 0) {
                make_copies(change, all_files(), state.copies_made - 1);
            }
            write_text(change.workspace.tree / ".globe_tables.journal",
                       state.written + state.line.substr(0, length));
            const ProgramRun run = change.run({}, {"--check"});
            const std::string context = std::string(state.what) + " cut after " +
                                        std::to_string(length) + " bytes: " + said(run) +
                                        change.state();
            // Cut short, the line is not yet true: a journal without its plan has no copies, and
            // a mark cut short was not acted on.
            const bool whole = length == state.line.size();
            const bool made_new = whole ? state.new_when_whole : state.copies_made == 2;
            if (state.copies_made == 0 && whole) {
                // The plan written, no copy made yet: the next run removes it alone.
                CHECK(change.wholly_old(), context);
                continue;
            }
            CHECK(made_new ? change.wholly_new() : change.wholly_old(), context);
            CHECK(run.status == (made_new ? 0 : 1), context);
        }
    }
}

void test_crafted_journals_are_refused_or_harmless()
{
    const std::string extra_copy = ".globe_data.inc.new-Zzz999";
    const struct {
        const char* what;
        std::string journal;
        std::vector<std::string> copies_for; // copies made, none renamed
        std::vector<std::string> others;     // other files put beside the tree's files
        std::string refusal;                 // empty if the journal is acted on
    } cases[] = {
        {"fewer files",
         planned_journal({module_file, reference_file}) + "ready\n",
         {module_file, reference_file},
         {},
         ""},
        {"other files beside the tree's",
         planned_journal(all_files()),
         all_files(),
         {std::string("globe/") + extra_copy, "globe/notes.txt", "globe/.globe_data.inc.old-",
          "progs/.reference_data.inc.old-Q"},
         ""},
        {"a file it does not change",
         planned_journal({module_file, "globe/globe.cpp"}),
         {},
         {},
         "it names globe/globe.cpp, which globe_tables does not change"},
        {"a file named twice",
         planned_journal({module_file, module_file}),
         {},
         {},
         "it names globe/globe_data.inc twice"},
        {"a file outside the tree",
         planned_journal({"../outside.txt"}),
         {},
         {},
         "a line is not what a journal holds there"},
        {"a path from the root",
         planned_journal({"/etc/passwd"}),
         {},
         {},
         "a line is not what a journal holds there"},
        {"a copy in another folder",
         "globe_tables journal 2\ncopies globe/globe_data.inc ../.globe_data.inc.new-Abc123 "
         ".globe_data.inc.old-Abc123\nplanned\n",
         {},
         {},
         "a line is not what a journal holds there"},
        {"a line after the end",
         planned_journal(all_files()) + "ready\nundo\nready\n",
         {},
         {},
         "a line is not what a journal holds there: \"ready\""},
        {"an older journal",
         std::string("globe_tables journal 1\nglobe/globe_data.inc") + '\0',
         {},
         {},
         "its first line is not \"globe_tables journal 2\""},
    };
    for (const auto& c : cases) {
        const Change change;
        make_copies(change, c.copies_for, 0);
        Tree expected = change.old_tree;
        for (const std::string& other : c.others) {
            write_text(change.workspace.tree / other, "someone else's\n");
            expected[other] = snapshot(change.workspace.tree).at(other);
        }
        const fs::path journal = change.workspace.tree / ".globe_tables.journal";
        write_text(journal, c.journal);
        const Tree before = snapshot(change.workspace.tree);
        const ProgramRun run = change.run({}, {"--check"});
        const std::string context = std::string(c.what) + ": " + said(run) + change.state();
        if (!c.refusal.empty()) {
            CHECK(run.status == 2, context);
            CHECK(run.err.rfind("globe_tables: " + journal.string() + " is no journal of " +
                                    "globe_tables (" + c.refusal,
                                0) == 0,
                  context);
            CHECK(contains(run.err, "): look at it, and remove it; no file was changed\n"),
                  context);
            CHECK(snapshot(change.workspace.tree) == before, context);
            continue;
        }
        // Acted on: the files it names are new, and nothing it does not name is touched.
        for (const std::string& copied : c.copies_for) {
            if (contains(c.journal, "ready\n")) {
                expected[copied] = change.new_tree.at(copied);
            }
        }
        CHECK(snapshot(change.workspace.tree) == expected, context);
    }
    {
        // A new copy that is a link to a file outside: refused, and the file outside untouched.
        const Change change;
        const fs::path outside = change.workspace.folder / "outside.txt";
        write_text(outside, "not the tree's\n");
        const fs::path module = change.workspace.tree / module_file;
        fs::create_symlink(outside, module.parent_path() / copy_of(module_file, "new"));
        fs::create_hard_link(module, module.parent_path() / copy_of(module_file, "old"));
        write_text(change.workspace.tree / ".globe_tables.journal",
                   planned_journal({module_file}) + "ready\n");
        const ProgramRun run = change.run({}, {"--check"});
        CHECK(run.status == 2 && contains(run.err, "is not a copy globe_tables made"), said(run));
        CHECK(read_text(outside) == "not the tree's\n", said(run));
        CHECK(change.files_old(), change.state());
    }
}

// The environment of a run that waits only briefly for the lock.
const std::vector<std::string> short_wait{"GLOBE_TABLES_WAIT_MS=100"};

void test_a_held_lock_makes_a_run_wait_then_give_up()
{
    const Change change;
    const int fd = ::open(change.workspace.tree.c_str(), O_RDONLY | O_DIRECTORY);
    CHECK(fd >= 0 && ::flock(fd, LOCK_EX) == 0, std::strerror(errno));
    const ProgramRun run = change.run(short_wait);
    ::close(fd);
    CHECK(run.status == 2, said(run));
    CHECK(run.err == "globe_tables: another run of globe_tables holds the tree " +
                         change.workspace.tree.string() + "; try again when it has finished\n",
          said(run));
    CHECK(change.wholly_old(), change.state());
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
    const Change change;
    const fs::path module = change.workspace.tree / module_file;
    // The first fsync comes after every file was read: another program edits the module then.
    const ProgramRun run = change.run_with("fsync:1:touch:" + module.string());
    CHECK(run.status == 2, said(run));
    CHECK(run.err == "globe_tables: " + module.string() +
                         " changed while globe_tables ran (another program wrote it); run "
                         "globe_tables again on the new text; no file was changed\n",
          said(run));
    // The other program's edit stays, and nothing else changed.
    Tree expected = change.old_tree;
    expected[module_file].text += "/* another program's edit */\n";
    CHECK(snapshot(change.workspace.tree) == expected, change.state());
}

void test_a_journal_swapped_for_a_fifo_does_not_hold_the_run()
{
    const Change change;
    const fs::path journal = change.workspace.tree / ".globe_tables.journal";
    // The first fsync is the journal's: another program puts a FIFO in its place then, which no
    // one reads.
    ProgramRun run;
    std::atomic<bool> done{false};
    std::thread runner([&] {
        run = change.run_with("fsync:1:pause:300");
        done = true;
    });
    while (!change.fired()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::error_code ignored;
    fs::remove(journal, ignored);
    CHECK(::mkfifo(journal.c_str(), 0644) == 0, std::strerror(errno));
    for (int waited = 0; waited < 500 && !done; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A run still waiting for a reader is let go, so that the test ends: it has failed.
    const bool held = !done;
    const int reader = held ? ::open(journal.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    runner.join();
    if (reader >= 0) {
        ::close(reader);
    }
    CHECK(!held, "the run waited for a reader of the FIFO in the journal's place");
    CHECK(run.status == 2, said(run));
    CHECK(contains(run.err, "cannot write the journal " + journal.string()), said(run));
    CHECK(change.files_old(), change.state());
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

// A process of user nobody that swaps `one` and `other` until it is killed.
pid_t swapping_as_nobody(const fs::path& one, const fs::path& other)
{
    const pid_t swapper = ::fork();
    if (swapper == 0) {
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
            ::_exit(2);
        }
        for (;;) {
            exchange(one, other);
        }
    }
    return swapper;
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

void test_a_folder_swapped_for_a_link_sends_nothing_outside()
{
    for (const bool trusted : {false, true}) {
        const Change change;
        // A folder only root may write, like globe/ to be taken for it, and a link to it that
        // nobody swaps with globe/.
        const fs::path guarded = change.workspace.folder / "guarded";
        fs::copy(change.workspace.tree / "globe", guarded, fs::copy_options::recursive);
        const Tree guarded_before = snapshot(guarded);
        const fs::path link = change.workspace.tree / "swap";
        fs::create_symlink(guarded, link);
        give_to_nobody(change.workspace.tree);
        fs::permissions(change.workspace.folder, fs::perms(0755));
        const std::vector<std::string> trust{"GLOBE_TABLES_TRUST_OWNER=nobody"};

        const pid_t swapper = swapping_as_nobody(change.workspace.tree / "globe", link);
        int refused = 0;
        int runs = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        for (; std::chrono::steady_clock::now() < end; ++runs) {
            const ProgramRun run = change.run(trusted ? trust : std::vector<std::string>{});
            refused += run.status == 2 ? 1 : 0;
            CHECK(run.status == 0 || run.status == 2, said(run));
        }
        ::kill(swapper, SIGKILL);
        int status = 0;
        ::waitpid(swapper, &status, 0);
        CHECK(WIFSIGNALED(status), "the swapper could not run as nobody");
        // Whatever happened in the tree, nothing appeared or changed outside it.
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
    CHECK(contains(run.err, "cannot change " + (change.workspace.tree / module_file).string() +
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

// The suite in parts that ctest runs side by side: the fault enumerations each make thousands
// of runs, the longest of them under the sanitizers.
const named_test each_call_tests[] = {
    {"every call that can fail, failed at each of its numbers, once and for good",
     test_every_call_failed_at_each_number},
};

const named_test two_calls_tests[] = {
    {"every pair of failing renames, writes and fsyncs", test_every_pair_of_failures},
};

const named_test three_calls_tests[] = {
    {"every three failures while the files are replaced",
     test_every_three_failures_while_replacing},
};

const named_test journal_tests[] = {
    {"a journal cut short at any byte", test_a_journal_cut_short_at_any_byte},
    {"crafted journals are refused or harmless", test_crafted_journals_are_refused_or_harmless},
};

const named_test run_tests[] = {
    // First, so that the memory its runs took is not mixed with that of the runs of other tests.
    {"FIFOs, devices, folders and huge files are refused at once",
     test_odd_and_huge_input_is_refused_at_once},
    {"a power cut at any call, of a run and of the run that finishes it",
     test_a_power_cut_at_any_call},
    {"a failing recovery is finished by a later run", test_a_failing_recovery_is_finished_later},
    {"a run stopped at any call is finished or undone by the next",
     test_a_stopped_run_is_finished_or_undone_by_the_next},
    {"a run killed while replacing is finished, and the next run says so",
     test_a_killed_replacement_is_finished_and_said_so},
    {"a held lock makes a run wait, then give up", test_a_held_lock_makes_a_run_wait_then_give_up},
    {"two runs at once lose no edit", test_two_runs_at_once_lose_no_edit},
    {"fifty runs at once never mix, whatever is removed", test_fifty_runs_at_once_never_mix},
    {"a file changed under the run is not replaced",
     test_a_file_changed_under_the_run_is_not_replaced},
    {"a journal swapped for a FIFO under the run does not hold it",
     test_a_journal_swapped_for_a_fifo_does_not_hold_the_run},
    {"links and second names are refused", test_links_and_second_names_are_refused},
    {"owners, groups and modes are kept", test_owners_groups_and_modes_kept},
    {"output that cannot be written changes nothing",
     test_output_that_cannot_be_written_changes_nothing},
    {"repeated options, half blocks and odd file names", test_arguments_and_pictures_told_apart},
};

const named_test root_tests[] = {
    {"a tree of another user is refused unless trusted",
     test_a_tree_of_another_user_is_refused_unless_trusted},
    {"a folder swapped for a link sends nothing outside the tree",
     test_a_folder_swapped_for_a_link_sends_nothing_outside},
    {"what the caller may not write is refused, and a --check still reads it",
     test_what_another_user_may_not_write},
    {"a bind mount of one file over another is a second name; one from outside is refused",
     test_a_bind_mount_is_a_second_name_or_refused},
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
    part("two-calls", "globe_tables safety, two calls failing", two_calls_tests),
    part("three-calls", "globe_tables safety, three calls failing", three_calls_tests),
    part("journals", "globe_tables safety, journals", journal_tests),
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
                   "PATH_TO_FAULT_LIBRARY each-call|two-calls|three-calls|journals|runs|root\n",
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
