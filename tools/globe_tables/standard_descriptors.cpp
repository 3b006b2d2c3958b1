// SPDX-License-Identifier: MIT

#include "standard_descriptors.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Whether descriptor `fd` was closed; if so, it is open on /dev/null now. The lowest free number
// is taken, and every number below `fd` is open already, so it is `fd` itself.
bool reopened_if_closed(int fd)
{
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
        return false;
    }
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened != fd) {
        // Not even /dev/null: no file of this run may take the number, so stop at once.
        std::_Exit(2);
    }
    return true;
}

} // namespace

ClosedDescriptors open_closed_standard_descriptors()
{
    ClosedDescriptors closed;
    closed.input = reopened_if_closed(STDIN_FILENO);
    closed.output = reopened_if_closed(STDOUT_FILENO);
    closed.error = reopened_if_closed(STDERR_FILENO);
    return closed;
}
