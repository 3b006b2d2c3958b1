// SPDX-License-Identifier: MIT

#include "file_replacement.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string because(const std::string& what, const std::string& path)
{
    const int error = errno;
    return "cannot " + what + " " + path + ": " + std::strerror(error);
}

bool write_all(int fd, const std::string& text)
{
    const char* at = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        at += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

bool read_whole_file(const std::string& path, std::string& text, std::string& problem)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        problem = because("read", path);
        return false;
    }
    text.clear();
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, got);
    }
    const bool failed = std::ferror(file) != 0;
    if (failed) {
        problem = because("read", path);
    }
    std::fclose(file);
    return !failed;
}

FileReplacement::~FileReplacement()
{
    for (const Staged& file : staged_) {
        ::unlink(file.temporary.c_str());
    }
}

bool FileReplacement::stage(const std::string& path, const std::string& text, std::string& problem)
{
    struct stat old_file {};
    if (::stat(path.c_str(), &old_file) != 0) {
        problem = because("replace", path);
        return false;
    }
    const std::string::size_type slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temporary = folder + "." + name + ".new-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        problem = because("create a new file beside", path);
        return false;
    }
    staged_.push_back({path, temporary});
    const bool written =
        ::fchmod(fd, old_file.st_mode & 07777) == 0 && write_all(fd, text) && ::fsync(fd) == 0;
    if (!written) {
        problem = because("write", temporary);
    }
    if (::close(fd) != 0 && written) {
        problem = because("write", temporary);
        return false;
    }
    return written;
}

bool FileReplacement::commit(std::string& problem)
{
    while (!staged_.empty()) {
        const Staged& file = staged_.front();
        if (std::rename(file.temporary.c_str(), file.path.c_str()) != 0) {
            problem = because("rename " + file.temporary + " over", file.path);
            return false;
        }
        staged_.erase(staged_.begin());
    }
    return true;
}
