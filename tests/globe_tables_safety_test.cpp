// SPDX-License-Identifier: MIT
//
// globe_tables keeps its promises whatever happens around it: runs at once, files changed under
// it, failing and interrupted file system calls, links, modes and owners, odd and huge input,
// and output that cannot be written. Every case checks the status, the
// message, and that the tree is wholly old or wholly new, with nothing left behind.
// Run as: globe_tables_safety_test PATH_TO_GLOBE_TABLES SOURCE_ROOT PATH_TO_FAULT_LIBRARY

#include "run_program.h"
#include "suite_runner.h"
#include "tree_workspace.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

// A workspace with both pictures changed by one LED, so that a run changes all four files, and
// the tree as it is before and as a run without faults leaves it.
struct Change {
    Workspace workspace{globe_tables, source_root};
    std::string banner = workspace.switched("banner.txt", 1, 53);
    std::string picture = workspace.switched("picture.txt", 0, 0);
    Tree old_tree = snapshot(workspace.tree);
    Tree new_tree;

    Change()
    {
        const Workspace other(globe_tables, source_root);
        const std::vector<std::string> arguments{"--banner", other.switched("banner.txt", 1, 53),
                                                 "--picture", other.switched("picture.txt", 0, 0)};
        const ProgramRun done = other.run(arguments);
        CU_ASSERT_EQUAL(done.status, 0);
        new_tree = snapshot(other.tree);
    }

    ProgramRun run(const std::vector<std::string>& environment = {},
                   const std::vector<std::string>& before = {}) const
    {
        std::vector<std::string> arguments = before;
        arguments.insert(arguments.end(), {"--banner", banner, "--picture", picture});
        return workspace.run(arguments, environment);
    }

    bool wholly_old() const
    {
        return snapshot(workspace.tree) == old_tree;
    }
    bool wholly_new() const
    {
        return snapshot(workspace.tree) == new_tree;
    }
};

// The environment that makes the Nth CALL of globe_tables do ACTION (tests/support's
// fault_injection.c), and the file that tells whether it did.
std::vector<std::string> fault(const Workspace& workspace, const std::string& call, int nth,
                               const std::string& action)
{
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {"LD_PRELOAD=" + fault_library,
            "GLOBE_FAULT=" + call + ":" + std::to_string(nth) + ":" + action,
            "GLOBE_FAULT_FIRED=" + (workspace.folder / "fired").string(),
            // A preloaded library comes before the sanitizers' runtime, which is fine here.
            std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                ":verify_asan_link_order=0"};
}

bool fired(const Workspace& workspace)
{
    return fs::exists(workspace.folder / "fired");
}

const char* const calls[] = {"write", "fsync", "rename"};
// More calls than a run makes: the loops below end at the first one that is never reached.
const int most_calls = 30;

void test_a_failing_call_leaves_the_tree_wholly_old_or_wholly_new()
{
    const struct {
        const char* name;
        int number;
    } errors[] = {{"EIO", EIO}, {"ENOSPC", ENOSPC}, {"EACCES", EACCES}};
    for (const char* call : calls) {
        int failed_runs = 0;
        for (int nth = 1; nth <= most_calls; ++nth) {
            const Change change;
            const auto& error = errors[nth % 3];
            const ProgramRun run = change.run(fault(change.workspace, call, nth, error.name));
            if (!fired(change.workspace)) {
                CU_ASSERT_EQUAL(run.status, 0);
                CU_ASSERT(change.wholly_new());
                break;
            }
            ++failed_runs;
            if (run.status == 0) {
                // The last sync, of the root after the journal is gone, no longer matters.
                CU_ASSERT(change.wholly_new());
            } else if (run.status == 2) {
                CU_ASSERT(contains(run.err, std::strerror(error.number)));
                CU_ASSERT(contains(run.err, "no file was changed\n"));
                CU_ASSERT(change.wholly_old());
            } else {
                // Only the folders' sync comes after the renames.
                CU_ASSERT_EQUAL(run.status, 3);
                CU_ASSERT(contains(run.err, "cannot sync the folder"));
                CU_ASSERT(contains(run.err, std::strerror(error.number)));
                CU_ASSERT(change.wholly_new());
            }
            if (!change.wholly_old() && !change.wholly_new()) {
                std::fprintf(stderr, "%s %d %s: a mixed tree; said\n%s", call, nth, error.name,
                             run.err.c_str());
            }
            if (run.status != 0 && run.status != 2 && run.status != 3) {
                std::fprintf(stderr, "%s %d %s: status %d; said\n%s", call, nth, error.name,
                             run.status, run.err.c_str());
            }
        }
        CU_ASSERT(failed_runs >= 4); // each of the four files
    }
}

void test_a_stopped_run_is_finished_or_undone_by_the_next()
{
    for (const char* call : calls) {
        for (const char* action : {"kill", "term", "int"}) {
            for (int nth = 1; nth <= most_calls; ++nth) {
                const Change change;
                const ProgramRun run = change.run(fault(change.workspace, call, nth, action));
                if (!fired(change.workspace)) {
                    break;
                }
                CU_ASSERT_EQUAL(run.status, -1); // ended by the signal
                // SIGINT and SIGTERM remove what the run made, or wait until it is done.
                if (std::string(action) != "kill") {
                    CU_ASSERT(change.wholly_old() || change.wholly_new());
                }
                // The next run, even a --check, finds what a killed run left and says so.
                const ProgramRun next = change.run({}, {"--check"});
                CU_ASSERT(change.wholly_old() || change.wholly_new());
                CU_ASSERT_EQUAL(next.status, change.wholly_new() ? 0 : 1);
                if (!change.wholly_old() && !change.wholly_new()) {
                    std::fprintf(stderr, "%s %d %s: a mixed tree; the next run said\n%s", call, nth,
                                 action, next.err.c_str());
                }
            }
        }
    }
}

void test_a_killed_replacement_is_finished_and_said_so()
{
    const Change change;
    // The second rename: one file is new, three are old, the journal is there.
    change.run(fault(change.workspace, "rename", 2, "kill"));
    CU_ASSERT(fs::exists(change.workspace.tree / ".globe_tables.journal"));
    const ProgramRun next = change.run({}, {"--check"});
    CU_ASSERT_EQUAL(next.status, 0);
    CU_ASSERT(contains(next.err, "globe_tables: finished the change a stopped run had begun: "));
    CU_ASSERT(contains(next.err, module_file));
    CU_ASSERT(change.wholly_new());
}

void test_a_journal_naming_other_files_is_refused()
{
    const Change change;
    const fs::path outside = change.workspace.folder / "outside.txt";
    write_text(outside, "not the tree's\n");
    const fs::path journal = change.workspace.tree / ".globe_tables.journal";
    // A well-formed journal whose entry would rename the module's text over a file elsewhere.
    std::string text = "globe_tables journal 1\n";
    for (const std::string& field :
         {outside.string(), (change.workspace.tree / module_file).string(), outside.string()}) {
        text += field;
        text += '\0';
    }
    write_text(journal, text + "end\n");
    const Tree before = snapshot(change.workspace.folder);
    const ProgramRun run = change.run({}, {"--check"});
    CU_ASSERT_EQUAL(run.status, 2);
    CU_ASSERT_STRING_EQUAL(run.err.c_str(),
                           ("globe_tables: " + journal.string() +
                            " names files that globe_tables does not change; it is no journal "
                            "of globe_tables': look at it, and remove it\n")
                               .c_str());
    CU_ASSERT(snapshot(change.workspace.folder) == before);
}

void test_two_runs_at_once_lose_no_edit()
{
    for (int round = 0; round < 10; ++round) {
        const Change change;
        ProgramRun banner_run;
        ProgramRun picture_run;
        std::thread banner_thread([&] {
            banner_run = change.workspace.run({"--banner", change.banner});
        });
        std::thread picture_thread([&] {
            picture_run = change.workspace.run({"--picture", change.picture});
        });
        banner_thread.join();
        picture_thread.join();
        // The second waits for the first, so both get their way.
        CU_ASSERT_EQUAL(banner_run.status, 0);
        CU_ASSERT_EQUAL(picture_run.status, 0);
        CU_ASSERT(change.wholly_new());
    }
}

void test_a_held_lock_makes_a_run_wait_then_give_up()
{
    const Change change;
    const fs::path lock = change.workspace.tree / ".globe_tables.lock";
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0644);
    CU_ASSERT_FATAL(fd >= 0);
    CU_ASSERT_FATAL(::flock(fd, LOCK_EX) == 0);
    const ProgramRun run = change.run();
    ::close(fd);
    CU_ASSERT_EQUAL(run.status, 2);
    CU_ASSERT_STRING_EQUAL(
        run.err.c_str(), ("globe_tables: another run of globe_tables holds the tree (its lock is " +
                          lock.string() + "); try again when it has finished\n")
                             .c_str());
    CU_ASSERT(change.wholly_old());
}

void test_a_file_changed_under_the_run_is_not_replaced()
{
    const Change change;
    const fs::path module = change.workspace.tree / module_file;
    // The first fsync comes after every file was read: another program edits the module then.
    const ProgramRun run =
        change.run(fault(change.workspace, "fsync", 1, "touch:" + module.string()));
    CU_ASSERT_EQUAL(run.status, 2);
    CU_ASSERT_STRING_EQUAL(
        run.err.c_str(),
        ("globe_tables: " + module.string() +
         " changed while globe_tables ran (another program wrote it); run globe_tables again on "
         "the new text; no file was changed\n")
            .c_str());
    // The other program's edit stays, and nothing else changed.
    Tree expected = change.old_tree;
    expected[module_file].text += "/* another program's edit */\n";
    CU_ASSERT(snapshot(change.workspace.tree) == expected);
}

void test_links_modes_and_owners()
{
    {
        // A symbolic link: the file it names is changed, and the link stays.
        const Change change;
        const fs::path link = change.workspace.tree / banner_picture;
        const fs::path real = change.workspace.folder / "elsewhere" / "banner.txt";
        fs::create_directories(real.parent_path());
        fs::rename(link, real);
        fs::create_symlink(real, link);
        const ProgramRun run = change.workspace.run({"--banner", change.banner});
        CU_ASSERT_EQUAL(run.status, 0);
        CU_ASSERT(fs::is_symlink(link));
        CU_ASSERT_EQUAL(read_text(real), read_text(change.banner));
    }
    const struct {
        const char* what;
        const char* file;
        std::function<void(const fs::path&)> make;
        const char* said;
    } refused[] = {
        {"a second hard link", module_file,
         [](const fs::path& path) { fs::create_hard_link(path, path.string() + ".link"); },
         "globe_data.inc has 2 hard links, which replacing it would leave with the old text"},
        {"a read-only file", reference_file,
         [](const fs::path& path) { fs::permissions(path, fs::perms(0444)); },
         "reference_data.inc is read-only: make it writable (chmod u+w)"},
    };
    for (const auto& c : refused) {
        const Change change;
        c.make(change.workspace.tree / c.file);
        const Tree before = snapshot(change.workspace.tree);
        const ProgramRun run = change.run();
        CU_ASSERT_EQUAL(run.status, 2);
        CU_ASSERT(contains(run.err, c.said));
        CU_ASSERT(contains(run.err, "; no file was changed\n"));
        CU_ASSERT(snapshot(change.workspace.tree) == before);
        if (run.status != 2) {
            std::fprintf(stderr, "%s: status %d, said\n%s", c.what, run.status, run.err.c_str());
        }
    }
    {
        // Set-user-ID and set-group-ID do not pass to the new file; the owner and group stay.
        const Change change;
        const fs::path fixture = change.workspace.tree / banner_picture;
        const bool root = ::geteuid() == 0;
        if (root) {
            CU_ASSERT_FATAL(::chown(fixture.c_str(), 1234, 5678) == 0);
        }
        CU_ASSERT_FATAL(::chmod(fixture.c_str(), 06754) == 0);
        const ProgramRun run = change.workspace.run({"--banner", change.banner});
        CU_ASSERT_EQUAL(run.status, 0);
        struct stat status {};
        CU_ASSERT_FATAL(::stat(fixture.c_str(), &status) == 0);
        CU_ASSERT_EQUAL(status.st_mode & 07777, 0754);
        if (root) {
            CU_ASSERT_EQUAL(status.st_uid, 1234);
            CU_ASSERT_EQUAL(status.st_gid, 5678);
        }
    }
}

// As root, runs globe_tables as another user (nobody), for what a caller may not do.
void test_what_another_user_may_not_write()
{
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) {
        std::fputs("(not root, or no setpriv: the run as another user is left out)\n", stderr);
        return;
    }
    const Change change;
    const auto as_nobody = [&](const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{"/usr/bin/setpriv",
                                      "--reuid=65534",
                                      "--regid=65534",
                                      "--clear-groups",
                                      globe_tables,
                                      "--root",
                                      change.workspace.tree.string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return run_program(argv);
    };
    fs::permissions(change.workspace.folder, fs::perms(0755));
    fs::permissions(change.workspace.pictures, fs::perms(0755));
    fs::permissions(change.banner, fs::perms(0644));

    // A tree it cannot write: a --check still reads it; a change is refused.
    const ProgramRun check = as_nobody({"--check", "--banner", change.banner});
    CU_ASSERT_EQUAL(check.status, 1);
    const ProgramRun refused = as_nobody({"--banner", change.banner});
    CU_ASSERT_EQUAL(refused.status, 2);
    CU_ASSERT(contains(refused.err, "cannot create the lock file"));
    CU_ASSERT(change.wholly_old());

    // Folders it may write, files it may not: the file is named and nothing changes.
    for (const fs::directory_entry& entry :
         fs::recursive_directory_iterator(change.workspace.tree)) {
        if (entry.is_directory()) {
            fs::permissions(entry.path(), fs::perms(0777));
        }
    }
    fs::permissions(change.workspace.tree, fs::perms(0777));
    const Tree before = snapshot(change.workspace.tree);
    const ProgramRun run = as_nobody({"--banner", change.banner});
    CU_ASSERT_EQUAL(run.status, 2);
    CU_ASSERT(contains(run.err, "cannot change " + (change.workspace.tree / module_file).string() +
                                    ": Permission denied (globe_tables writes only files you may "
                                    "write); no file was changed"));
    CU_ASSERT(snapshot(change.workspace.tree) == before);
}

void test_odd_and_huge_input_is_refused_at_once()
{
    const Change change;
    const fs::path fifo = change.workspace.pictures / "fifo.txt";
    CU_ASSERT_FATAL(::mkfifo(fifo.c_str(), 0644) == 0);
    const fs::path huge = change.workspace.pictures / "huge.txt";
    std::FILE* file = std::fopen(huge.c_str(), "w");
    CU_ASSERT_FATAL(file != nullptr);
    std::fclose(file);
    fs::resize_file(huge, std::uintmax_t{1} << 30); // 1 GB, sparse
    const fs::path big_source = change.workspace.tree / module_file;
    const std::string module_text = read_text(big_source);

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
             ": it has 1073741824 bytes, more than the 65536 "
             "globe_tables reads"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = change.workspace.run(c.arguments);
        CU_ASSERT_EQUAL(run.status, 2);
        CU_ASSERT_STRING_EQUAL(run.err.c_str(), ("globe_tables: " + c.said + "\n").c_str());
    }
    // A table source past its limit.
    fs::resize_file(big_source, std::uintmax_t{2} << 20);
    const ProgramRun run = change.workspace.run({"--banner", change.banner});
    CU_ASSERT_EQUAL(run.status, 2);
    CU_ASSERT(contains(run.err, "it has 2097152 bytes, more than the 1048576 globe_tables reads"));
    write_text(big_source, module_text);
    CU_ASSERT(change.wholly_old());

    // Nothing was read whole: no run took a quarter of the huge file's size, sanitizers' shadow
    // memory included.
    struct rusage usage {};
    CU_ASSERT_FATAL(::getrusage(RUSAGE_CHILDREN, &usage) == 0);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-union-access): glibc's field, in kilobytes
    CU_ASSERT(usage.ru_maxrss < 256L * 1024);
}

// Runs globe_tables with its standard output sent to /dev/full.
ProgramRun run_into_full_output(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full", globe_tables};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_program(argv);
}

void test_output_that_cannot_be_written_changes_nothing()
{
    const Change change;
    const ProgramRun run =
        run_into_full_output({"--root", change.workspace.tree.string(), "--banner", change.banner});
    CU_ASSERT_EQUAL(run.status, 2);
    CU_ASSERT_STRING_EQUAL(run.err.c_str(),
                           "globe_tables: cannot write the list of changes: No space left on "
                           "device\nglobe_tables: no file was changed\n");
    CU_ASSERT(change.wholly_old());

    const ProgramRun help = run_into_full_output({"--help"});
    CU_ASSERT_EQUAL(help.status, 2);
    CU_ASSERT_STRING_EQUAL(help.err.c_str(),
                           "globe_tables: cannot write the usage: No space left on device\n");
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
    };
    for (const auto& c : cases) {
        const ProgramRun run = change.workspace.run(c.arguments);
        CU_ASSERT_EQUAL(run.status, 2);
        CU_ASSERT_STRING_EQUAL(
            run.err.c_str(),
            ("globe_tables: " + change.workspace.with_folders(c.said) + "\n").c_str());
        CU_ASSERT(change.wholly_old());
    }
}

const named_test tests[] = {
    {"a failing write, fsync or rename leaves the tree wholly old or wholly new",
     test_a_failing_call_leaves_the_tree_wholly_old_or_wholly_new},
    {"a run stopped at any call is finished or undone by the next",
     test_a_stopped_run_is_finished_or_undone_by_the_next},
    {"a run killed while replacing is finished, and the next run says so",
     test_a_killed_replacement_is_finished_and_said_so},
    {"a journal that names other files is refused", test_a_journal_naming_other_files_is_refused},
    {"two runs at once lose no edit", test_two_runs_at_once_lose_no_edit},
    {"a held lock makes a run wait, then give up", test_a_held_lock_makes_a_run_wait_then_give_up},
    {"a file changed under the run is not replaced",
     test_a_file_changed_under_the_run_is_not_replaced},
    {"links are followed, other links and read-only files refused, owners kept",
     test_links_modes_and_owners},
    {"what the caller may not write is refused, and a --check still reads it",
     test_what_another_user_may_not_write},
    {"FIFOs, devices, folders and huge files are refused at once",
     test_odd_and_huge_input_is_refused_at_once},
    {"output that cannot be written changes nothing",
     test_output_that_cannot_be_written_changes_nothing},
    {"repeated options, half blocks and odd file names", test_arguments_and_pictures_told_apart},
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("usage: globe_tables_safety_test PATH_TO_GLOBE_TABLES SOURCE_ROOT "
                   "PATH_TO_FAULT_LIBRARY\n",
                   stderr);
        return 2;
    }
    globe_tables = argv[1];
    source_root = argv[2];
    fault_library = argv[3];
    return run_suite("globe_tables safety", tests, sizeof tests / sizeof tests[0]);
}
