// SPDX-License-Identifier: MIT

#include "tree_workspace.h"

#include "changed_program.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/file.h>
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
