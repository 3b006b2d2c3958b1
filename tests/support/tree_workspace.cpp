// SPDX-License-Identifier: MIT

#include "tree_workspace.h"

#include "changed_program.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace {

const char* const workspace_prefix = "globe_tables_test-";

void remove_folder(const fs::path& folder)
{
    std::error_code ignored;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(folder, ignored);
}

// The folders of the workspaces alive in this process, for the signal handler to remove.
struct LiveFolder {
    std::atomic<int> state{0}; // 0 free, 1 taken, 2 its path written
    char path[4096]{};
};
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): a signal handler's state
LiveFolder live_folders[64];

// Removes everything in the folder open on `folder`, with system calls alone, as a signal handler
// may; `depth` bounds the descent, as the trees are a few folders deep.
void remove_contents(int folder, int depth)
{
    ::fchmod(folder, 0700);
    alignas(8) char entries[4096];
    for (ssize_t got = ::getdents64(folder, entries, sizeof entries); got > 0;
         got = ::getdents64(folder, entries, sizeof entries)) {
        for (long at = 0; at < got;) {
            const char* record = entries + at;
            unsigned short length = 0;
            std::memcpy(&length, record + offsetof(dirent64, d_reclen), sizeof length);
            const char* name = record + offsetof(dirent64, d_name);
            at += length;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
                continue;
            }
            if (::unlinkat(folder, name, 0) == 0 || depth == 0) {
                continue;
            }
            const int inner =
                ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner >= 0) {
                remove_contents(inner, depth - 1);
                ::close(inner);
                ::unlinkat(folder, name, AT_REMOVEDIR);
            }
        }
    }
}

// Ctrl-C, a hang-up or a kill by name ends the test program: its workspaces go with it, then the
// signal does what it would have done.
void remove_live_folders_and_stop(int signal)
{
    for (LiveFolder& live : live_folders) {
        if (live.state.load() == 2) {
            const int folder = ::open(live.path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (folder >= 0) {
                remove_contents(folder, 8);
                ::close(folder);
                ::rmdir(live.path);
            }
        }
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Enters `folder` in the table the signal handler reads: the slot's index, or -1 when it is full
// (then only the sweep of a later run removes the folder, if a signal ends this one).
int enter_live_folder(const std::string& folder)
{
    static std::atomic<bool> handled{false};
    if (!handled.exchange(true)) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            std::signal(signal, remove_live_folders_and_stop);
        }
    }
    for (LiveFolder& live : live_folders) {
        int free = 0;
        if (folder.size() < sizeof live.path && live.state.compare_exchange_strong(free, 1)) {
            std::memcpy(live.path, folder.c_str(), folder.size() + 1);
            live.state.store(2);
            return static_cast<int>(&live - live_folders);
        }
    }
    return -1;
}

// Removes the workspaces of earlier runs that were killed before they could remove their own:
// those whose lock no process holds, untouched for ten minutes (a run of another checkout, which
// may not lock its folder, is never that old). Once a process.
void sweep_stale_workspaces(const fs::path& base)
{
    static bool swept = false;
    if (swept) {
        return;
    }
    swept = true;
    std::error_code unreadable;
    const auto now = fs::file_time_type::clock::now();
    for (const fs::directory_entry& entry : fs::directory_iterator(base, unreadable)) {
        std::error_code odd;
        if (entry.path().filename().string().rfind(workspace_prefix, 0) != 0 ||
            !entry.is_directory(odd) || entry.is_symlink(odd)) {
            continue;
        }
        const auto touched = fs::last_write_time(entry.path(), odd);
        if (odd || now - touched < std::chrono::minutes(10)) {
            continue;
        }
        const int opened = ::open(entry.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (opened < 0) {
            continue;
        }
        if (::flock(opened, LOCK_EX | LOCK_NB) == 0) {
            remove_folder(entry.path());
        }
        ::close(opened);
    }
}

} // namespace

const char* const module_file = "globe/globe_data.inc";
const char* const reference_file = "progs/reference_data.inc";
const char* const banner_picture = "globe/pictures/banner.txt";
const char* const globe_picture = "globe/pictures/globe.txt";
const char* const tree_files[4] = {module_file, reference_file, banner_picture, globe_picture};

std::string read_text(const fs::path& path)
{
    // In one read of the whole file: the safety tests read trees thousands of times.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void write_text(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::map<std::string, FileState> snapshot(const fs::path& folder)
{
    std::map<std::string, FileState> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), folder).string()] = {
                static_cast<unsigned>(entry.status().permissions()), read_text(entry.path())};
        }
    }
    return files;
}

Workspace::Workspace(std::string globe_tables, const std::string& source_root)
    : program(std::move(globe_tables))
{
    // On a memory file system where there is one: the tests sync often, and a disk makes them slow.
    std::error_code no_memory;
    const fs::path base = fs::is_directory("/dev/shm", no_memory) && ::access("/dev/shm", W_OK) == 0
                              ? fs::path("/dev/shm")
                              : fs::temp_directory_path();
    sweep_stale_workspaces(base);
    std::string name = (base / (std::string(workspace_prefix) + "XXXXXX")).string();
    if (::mkdtemp(name.data()) == nullptr) {
        std::perror("globe_tables_test: cannot make a temporary folder");
        std::exit(2);
    }
    folder = name;
    // Held for the workspace's life, not by the programs it runs (close-on-exec): the sweep of a
    // later run takes the folder for a killed run's only when no process holds it.
    held = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (held < 0 || ::flock(held, LOCK_EX) != 0) {
        std::perror("globe_tables_test: cannot lock the temporary folder");
        std::exit(2);
    }
    live_slot = enter_live_folder(folder.string());
    tree = folder / "tree";
    pictures = folder / "pictures";
    fs::create_directories(pictures);
    for (const char* file : tree_files) {
        fs::create_directories((tree / file).parent_path());
        fs::copy_file(fs::path(source_root) / file, tree / file);
    }
    fs::copy_file(tree / banner_picture, pictures / "banner.txt");
    fs::copy_file(tree / globe_picture, pictures / "picture.txt");
}

Workspace::~Workspace()
{
    remove_folder(folder);
    if (live_slot >= 0) {
        live_folders[live_slot].state.store(0);
    }
    ::close(held);
}

ProgramRun Workspace::run(const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment) const
{
    std::vector<std::string> argv{program};
    if (std::find(arguments.begin(), arguments.end(), "--root") == arguments.end()) {
        argv.insert(argv.end(), {"--root", tree.string()});
    }
    std::transform(arguments.begin(), arguments.end(), std::back_inserter(argv),
                   [this](const std::string& argument) { return with_folders(argument); });
    return run_program(argv, environment);
}

std::string Workspace::with_folders(std::string text) const
{
    for (std::string::size_type at = 0; (at = text.find_first_of("@%", at)) != std::string::npos;) {
        const std::string folder_path = (text[at] == '@' ? pictures : tree).string();
        text.replace(at, 1, folder_path);
        at += folder_path.size();
    }
    return text;
}

std::string Workspace::switched(const char* picture, std::size_t row, std::size_t column) const
{
    std::vector<std::string> lines = split_lines(read_text(pictures / picture));
    if (row >= lines.size() || column >= lines[row].size()) {
        std::fprintf(stderr, "no LED at row %zu, column %zu\n", row, column);
        return {};
    }
    char& led = lines[row][column];
    led = led == '#' ? '.' : '#';
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    const fs::path path = pictures / ("switched_" + std::string(picture));
    write_text(path, text);
    return path.string();
}
