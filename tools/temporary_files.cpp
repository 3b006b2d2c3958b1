// SPDX-License-Identifier: MIT

#include "temporary_files.h"

#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Fixed buffers, since the signal handler may not allocate.
const int most_temporaries = 64;
struct Temporary {
    int folder;
    char name[NAME_MAX + 1];
};
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): a signal handler's state
Temporary temporaries[most_temporaries];
volatile std::sig_atomic_t temporary_count = 0;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

// The last made first: the journal, made first, goes after the copies it names.
extern "C" void remove_temporaries_and_stop(int signal_number)
{
    for (int i = temporary_count - 1; i >= 0; --i) {
        ::unlinkat(temporaries[i].folder, temporaries[i].name, 0);
    }
    // With the default action back, raising the signal again ends the process by that signal, so a
    // waiting parent sees the real cause.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

bool remember(int folder, const std::string& name)
{
    if (temporary_count >= most_temporaries || name.size() > NAME_MAX) {
        return false;
    }
    if (temporary_count == 0) {
        std::signal(SIGINT, remove_temporaries_and_stop);
        std::signal(SIGTERM, remove_temporaries_and_stop);
    }
    Temporary& slot = temporaries[temporary_count];
    slot.folder = folder;
    std::memcpy(slot.name, name.c_str(), name.size() + 1);
    // Raised last, so that the handler never meets a half-filled entry.
    temporary_count = temporary_count + 1;
    return true;
}

} // namespace

// Keeps the former mask, so holders can nest: when create_temporary() ends inside an outer holder,
// the signals stay blocked.
SignalsHeld::SignalsHeld()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigprocmask(SIG_BLOCK, &signals, &before_);
}

SignalsHeld::~SignalsHeld()
{
    sigprocmask(SIG_SETMASK, &before_, nullptr);
}

int create_temporary(int folder, const std::string& name, int mode)
{
    const SignalsHeld held;
    // Tested before the file exists, since remember() would refuse it for the same reasons and
    // leave a file that no cleanup knows.
    if (temporary_count >= most_temporaries || name.size() > NAME_MAX) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd =
        ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    // O_EXCL makes the call fail on an existing file, which is then not remembered and so not
    // removed later.
    if (fd >= 0) {
        remember(folder, name);
    }
    return fd;
}

void remember_temporary(int folder, const std::string& name)
{
    const SignalsHeld held;
    remember(folder, name);
}

bool remove_temporaries()
{
    const SignalsHeld held;
    bool removed = true;
    for (int i = temporary_count - 1; i >= 0; --i) {
        // A file already gone counts as removed.
        if (::unlinkat(temporaries[i].folder, temporaries[i].name, 0) != 0 && errno != ENOENT) {
            removed = false;
        }
    }
    // Cleared even after a failure, so a second call does not try the same files again.
    temporary_count = 0;
    return removed;
}

void forget_temporaries()
{
    const SignalsHeld held;
    temporary_count = 0;
}
