// SPDX-License-Identifier: MIT

#include "run_program.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string read_all(std::FILE* file)
{
    std::string text;
    std::rewind(file);
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, got);
    }
    return text;
}

// The file-size limit a spawned program starts with: this process's own soft limit, lowered while
// it spawns (the child keeps it) and restored after, so that this process's own large files (a
// sparse file of a gigabyte, for one) stay its own. One spawn at a time: tests spawn from threads.
std::mutex& spawning()
{
    static std::mutex one_spawn;
    return one_spawn;
}

rlimit lower_file_limit()
{
    rlimit ours{};
    if (getrlimit(RLIMIT_FSIZE, &ours) != 0) {
        std::perror("run_program: getrlimit");
        std::abort();
    }
    rlimit child = ours;
    if (child.rlim_cur == RLIM_INFINITY ||
        child.rlim_cur > static_cast<rlim_t>(run_program_file_limit)) {
        child.rlim_cur = static_cast<rlim_t>(run_program_file_limit);
    }
    if (setrlimit(RLIMIT_FSIZE, &child) != 0) {
        std::perror("run_program: setrlimit");
        std::abort();
    }
    return ours;
}

// Waits for the child, killing it once `seconds` have passed; true when it was killed for it. A
// kernel without pidfd_open waits without a limit (ctest's timeout still ends the test).
bool wait_in_time(pid_t child, int seconds, int& wait_status)
{
    bool killed = false;
    // NOLINTNEXTLINE(*-vararg): the system call has no wrapper in glibc 2.36
    const int process = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    if (process >= 0) {
        pollfd ended{process, POLLIN, 0};
        int ready = 0;
        do {
            ready = poll(&ended, 1, seconds * 1000);
        } while (ready < 0 && errno == EINTR);
        if (ready == 0) {
            kill(child, SIGKILL);
            killed = true;
        }
        close(process);
    }
    pid_t waited = 0;
    do {
        waited = waitpid(child, &wait_status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited != child) {
        wait_status = -1;
    }
    return killed;
}

} // namespace

std::string asan_options_with(const std::string& options)
{
    const char* own = std::getenv("ASAN_OPTIONS");
    return std::string("ASAN_OPTIONS=") + (own != nullptr ? own : "") + ":" + options;
}

ProgramRun run_program(const std::vector<std::string>& argv,
                       const std::vector<std::string>& environment, int seconds)
{
    ProgramRun run;
    // Files, not pipes: a program that fills one stream while we read the other cannot block.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    if (out == nullptr || err == nullptr || argv.empty()) {
        std::perror("run_program");
        std::abort();
    }
    // The child's environment: ours, with the given variables in place of ours of those names.
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        const std::string name = variable.substr(0, variable.find('='));
        const bool replaced =
            std::any_of(environment.begin(), environment.end(), [&](const std::string& given) {
                return given.substr(0, given.find('=')) == name;
            });
        if (!replaced) {
            variables.push_back(variable);
        }
    }
    variables.insert(variables.end(), environment.begin(), environment.end());
    // posix_spawn takes char* const[] for C's sake; it does not write the strings.
    const auto pointers = [](const std::vector<std::string>& strings) {
        std::vector<char*> pointed;
        pointed.reserve(strings.size() + 1);
        std::transform(strings.begin(), strings.end(), std::back_inserter(pointed),
                       [](const std::string& string) {
                           return const_cast<char*>(string.c_str()); // NOLINT(*-const-cast)
                       });
        pointed.push_back(nullptr);
        return pointed;
    };
    const std::vector<char*> args = pointers(argv);
    const std::vector<char*> envp = pointers(variables);
    // Spawned, not forked: the suites run thousands of programs, and a fork of a test built with
    // sanitizers copies the page tables of its shadow memory each time.
    posix_spawn_file_actions_t streams;
    if (posix_spawn_file_actions_init(&streams) != 0 ||
        posix_spawn_file_actions_addopen(&streams, 0, "/dev/null", O_RDONLY, 0) != 0 ||
        posix_spawn_file_actions_adddup2(&streams, fileno(out), 1) != 0 ||
        posix_spawn_file_actions_adddup2(&streams, fileno(err), 2) != 0) {
        std::perror("run_program");
        std::abort();
    }
    std::fflush(nullptr);
    pid_t child = 0;
    int spawn_error = 0;
    {
        const std::lock_guard<std::mutex> one_at_a_time(spawning());
        const rlimit ours = lower_file_limit();
        spawn_error = posix_spawnp(&child, args[0], &streams, nullptr, args.data(), envp.data());
        if (setrlimit(RLIMIT_FSIZE, &ours) != 0) {
            std::perror("run_program: setrlimit");
            std::abort();
        }
    }
    posix_spawn_file_actions_destroy(&streams);
    if (spawn_error == 0) {
        int wait_status = 0;
        const bool killed = wait_in_time(child, seconds, wait_status);
        if (wait_status != -1 && WIFEXITED(wait_status)) {
            run.status = WEXITSTATUS(wait_status);
        }
        run.out = read_all(out);
        run.err = read_all(err);
        if (killed) {
            run.err += std::string("run_program: ") + args[0] + " still ran after " +
                       std::to_string(seconds) + " s and was killed\n";
        } else if (wait_status != -1 && WIFSIGNALED(wait_status) &&
                   WTERMSIG(wait_status) == SIGXFSZ) {
            run.err += std::string("run_program: ") + args[0] + " wrote a file past " +
                       std::to_string(run_program_file_limit / (1024LL * 1024)) +
                       " MB and was stopped\n";
        }
    } else {
        // What the shell says of a program it cannot run, and its status.
        run.status = 127;
        run.err = std::string("cannot run ") + args[0] + ": " + std::strerror(spawn_error) + "\n";
    }
    std::fclose(out);
    std::fclose(err);
    return run;
}
