// SPDX-License-Identifier: MIT

#include "run_program.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iterator>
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

} // namespace

ProgramRun run_program(const std::vector<std::string>& argv,
                       const std::vector<std::string>& environment)
{
    ProgramRun run;
    // Files, not pipes: a program that fills one stream while we read the other cannot block.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    if (out == nullptr || err == nullptr || argv.empty()) {
        std::perror("run_program");
        std::abort();
    }
    std::fflush(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        const int nothing = open("/dev/null", O_RDONLY);
        if (nothing < 0 || dup2(nothing, 0) < 0 || dup2(fileno(out), 1) < 0 ||
            dup2(fileno(err), 2) < 0) {
            _exit(127);
        }
        for (const std::string& entry : environment) {
            const std::string::size_type equals = entry.find('=');
            setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
        }
        // execvp takes char* const[] for C's sake; it does not write the strings.
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        std::transform(argv.begin(), argv.end(), std::back_inserter(args),
                       [](const std::string& arg) {
                           return const_cast<char*>(arg.c_str()); // NOLINT(*-const-cast)
                       });
        args.push_back(nullptr);
        execvp(args[0], args.data());
        std::fprintf(stderr, "cannot run %s\n", args[0]);
        _exit(127);
    }
    if (child < 0) {
        std::perror("fork");
        std::abort();
    }

    int wait_status = 0;
    pid_t waited = 0;
    do {
        waited = waitpid(child, &wait_status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited == child && WIFEXITED(wait_status)) {
        run.status = WEXITSTATUS(wait_status);
    }
    run.out = read_all(out);
    run.err = read_all(err);
    std::fclose(out);
    std::fclose(err);
    return run;
}
