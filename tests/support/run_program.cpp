// SPDX-License-Identifier: MIT

#include "run_program.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    // Everything the child needs is made here, before the fork: in a program with threads, the
    // child may call only what is safe after a fork (no malloc, no setenv) until it execs.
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
    // exec takes char* const[] for C's sake; it does not write the strings.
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
    std::fflush(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        const int nothing = open("/dev/null", O_RDONLY);
        if (nothing < 0 || dup2(nothing, 0) < 0 || dup2(fileno(out), 1) < 0 ||
            dup2(fileno(err), 2) < 0) {
            _exit(127);
        }
        execvpe(args[0], args.data(), envp.data());
        // What fprintf would say, written by calls that are safe here.
        const char* const parts[] = {"cannot run ", args[0], "\n"};
        for (const char* part : parts) {
            if (write(2, part, std::strlen(part)) < 0) {
                break; // nowhere left to say it
            }
        }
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
