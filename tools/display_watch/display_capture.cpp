// SPDX-License-Identifier: MIT

#include "display_capture.h"

#include "globe.h"
#include "problem.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Streams a capture as JSON to a new file beside its target, then puts it in place. create()
// builds the writer and begin() opens the streams and writes the head; after that each
// revolution() is followed by its column() calls, with fault() allowed at any point between.
// Revolutions go straight to out_, while faults collect in faults_, because JSON wants them after
// the revolutions; finish() closes the open brackets, copies the faults in and completes the file.
// The first failure is kept in problem_ and makes finish() leave the file unplaced.
std::string json_text(const char* text)
{
    std::string quoted = "\"";
    for (const char* c = text; *c != '\0'; ++c) {
        // Without the cast, a UTF-8 byte above 0x7f would be negative where char is signed, pass
        // the test for below 0x20 and be escaped as a control character.
        const unsigned char byte = static_cast<unsigned char>(*c);
        if (byte == '"' || byte == '\\') {
            quoted += '\\';
            quoted += *c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned{byte});
            quoted += escaped;
        } else {
            quoted += *c;
        }
    }
    return quoted + "\"";
}

} // namespace

Result<std::unique_ptr<CaptureWriter>> CaptureWriter::create(const std::string& path,
                                                             const DisplayConfig& config)
{
    // The constructor is private, so std::make_unique cannot reach it. If begin() fails, this
    // pointer's destructor releases whatever begin() had opened by then.
    std::unique_ptr<CaptureWriter> writer(new CaptureWriter(path));
    if (std::optional<Problem> problem = writer->begin(config)) {
        return *problem;
    }
    return {std::move(writer)};
}

std::optional<Problem> CaptureWriter::begin(const DisplayConfig& config)
{
    const std::string path = path_; // as given, for the messages
    // The rename replaces what the path names: a symbolic link is followed, so that the link
    // stays and the file it names is replaced; anything but a regular file (a device, a FIFO, a
    // folder) is left alone, as no rename can write to it.
    struct stat status {};
    // When lstat fails, as for a file that does not exist yet, the path is used as it stands and a
    // real obstacle shows up when the folder is opened or the file created.
    if (lstat(path.c_str(), &status) == 0) {
        if (S_ISLNK(status.st_mode)) {
            char resolved[PATH_MAX];
            // A link whose target is missing fails here, so the capture is refused rather than the
            // link replaced.
            if (realpath(path.c_str(), resolved) == nullptr) {
                return problem_of("cannot write " + path + ": " + std::strerror(errno));
            }
            path_ = resolved;
        }
        if (stat(path_.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
            return problem_of("cannot write " + path + ": not a regular file");
        }
    }
    // The new file, beside the capture, written whole by the tools' one writer.
    const std::string::size_type slash = path_.rfind('/');
    // The slash stays in the folder, so that "/a.json" gives "/" and not an empty name;
    // "out/a.json" gives "out/" and "a.json", and a bare "a.json" gives ".".
    const std::string folder = slash == std::string::npos ? "." : path_.substr(0, slash + 1);
    folder_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) {
        return problem_of("cannot write " + path + ": " + std::strerror(errno));
    }
    if (std::optional<Problem> problem = file_.create(
            folder_, slash == std::string::npos ? path_ : path_.substr(slash + 1), path_)) {
        return problem;
    }
    // The stream gets its own copy of the descriptor, because fclose closes what it is given and
    // file_ still needs its own for finish().
    const int fd = dup(file_.descriptor());
    out_ = fdopen(fd, "w");
    faults_ = std::tmpfile();
    if (out_ == nullptr || faults_ == nullptr) {
        // With no stream to own it, the copied descriptor must be closed by hand.
        if (out_ == nullptr) {
            close(fd);
        }
        fail("cannot write");
        return problem_;
    }
    // The firmware's own timing, from its image's display record, so that the capture plays at
    // the rate it was seen at.
    std::fprintf(out_,
                 "{\"format\":\"globe-capture-1\",\"columns_per_revolution\":{\"globe\":%d,"
                 "\"banner\":%d},\n\"firmware\":{\"revolutions_per_second\":%d,\"slots\":{"
                 "\"globe\":%d,\"banner\":%d},\"sequence\":[{\"picture\":\"globe\","
                 "\"revolutions\":%d},{\"picture\":\"banner\",\"revolutions\":%d}]},\n"
                 "\"revolutions\":[",
                 globe_columns, banner_columns, config.revolutions_per_second, globe_columns,
                 banner_columns, config.globe_revolutions, config.banner_revolutions);
    return std::nullopt;
}

CaptureWriter::~CaptureWriter()
{
    if (out_ != nullptr) {
        std::fclose(out_);
    }
    if (faults_ != nullptr) {
        std::fclose(faults_);
    }
    file_.discard(); // while its folder is open
    if (folder_ >= 0) {
        close(folder_);
    }
}

void CaptureWriter::fail(const std::string& what)
{
    // The first problem wins, since later ones are often just its consequences. The message takes
    // errno as it is at the call.
    if (!problem_) {
        problem_ = problem_of(what + " " + path_ + ": " + std::strerror(errno));
    }
}

void CaptureWriter::revolution(const char* picture)
{
    if (out_ == nullptr) {
        return;
    }
    // A revolution's list of columns is left open here; the next call, or finish(), closes it.
    // Hence the first one starts with a plain newline and later ones with "]},".
    std::fprintf(out_, "%s{\"picture\":\"%s\",\"columns\":[", first_revolution_ ? "\n" : "]},\n",
                 picture);
    first_revolution_ = false;
    first_column_ = true;
}

void CaptureWriter::column(std::uint32_t leds)
{
    if (out_ != nullptr) {
        std::fprintf(out_, first_column_ ? "%u" : ",%u", unsigned{leds});
        first_column_ = false;
    }
}

void CaptureWriter::fault(long revolution, int column, std::uint32_t seen, std::uint32_t expected,
                          const char* what)
{
    // Each fault is a whole object with its separator in front, so finish() can copy the temporary
    // file byte for byte.
    if (faults_ != nullptr) {
        std::fprintf(faults_,
                     "%s{\"revolution\":%ld,\"column\":%d,\"seen\":%u,\"expected\":%u,"
                     "\"what\":%s}",
                     first_fault_ ? "\n" : ",\n", revolution, column, unsigned{seen},
                     unsigned{expected}, json_text(what).c_str());
        first_fault_ = false;
    }
}

std::optional<Problem> CaptureWriter::finish()
{
    if (out_ == nullptr || faults_ == nullptr) { // finished already
        return problem_.value_or(problem_of("cannot write " + path_ + ": finished already"));
    }
    // With no revolution begun, just the outer list needs closing; otherwise the last revolution's
    // columns and object are closed first.
    std::fputs(first_revolution_ ? "],\n\"faults\":[" : "]}\n],\n\"faults\":[", out_);
    // A fault that could not be kept is a capture with faults missing; rewind would forget it.
    if (std::fflush(faults_) != 0 || std::ferror(faults_) != 0) {
        fail("cannot keep the faults for");
    }
    std::rewind(faults_);
    char block[4096];
    std::size_t got = std::fread(block, 1, sizeof block, faults_);
    while (got > 0) {
        std::fwrite(block, 1, got, out_);
        got = std::fread(block, 1, sizeof block, faults_);
    }
    if (std::ferror(faults_) != 0) {
        fail("cannot keep the faults for");
    }
    std::fputs("\n]}\n", out_);
    // The writes above are not checked one by one: a stream's error flag stays set, so this one
    // test also catches a failure from any earlier revolution() or column().
    if (std::fflush(out_) != 0 || std::ferror(out_) != 0) {
        fail("cannot write");
    }
    const int closed = std::fclose(out_);
    // Cleared even when fclose fails, as the stream is gone either way: the destructor must not
    // close it again, and a second finish() is recognised by it.
    out_ = nullptr;
    if (closed != 0) {
        fail("cannot write");
    }
    if (problem_) {
        return problem_;
    }
    return file_.finish().problem;
}
