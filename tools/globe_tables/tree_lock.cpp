// SPDX-License-Identifier: MIT

#include "tree_lock.h"

#include "file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TreeLock::~TreeLock()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::optional<Problem> TreeLock::acquire(int root, const std::string& shown, int wait_ms)
{
    // A descriptor of its own, so that the lock lives exactly as long as this object.
    fd_ = ::openat(root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        return cannot("lock", shown);
    }
    const int step_ms = 20;
    for (int waited = 0;; waited += step_ms) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            return std::nullopt;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return cannot("lock", shown);
        }
        if (waited >= wait_ms) {
            Problem held;
            held.text = "another run of globe_tables holds the tree " + shown_path(shown) +
                        "; try again when it has finished";
            return held;
        }
        ::usleep(step_ms * 1000);
    }
}
