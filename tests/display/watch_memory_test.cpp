// SPDX-License-Identifier: MIT
//
// display_watch reads a trace of any length in bounded memory: /dev/zero and a line without end
// are refused with the line's number, a long valid trace through a FIFO passes, and an image whose
// header claims a huge section table is refused, each within a small peak (the child's maximum
// resident set, from wait4).
//
//   display_watch_memory_test DISPLAY_WATCH IMAGE WORK_FOLDER

#include "globe.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Far under what an unbounded reader takes in the seconds these runs last.
const long peak_limit_kb = 32L * 1024;

struct Run {
    int status = -1;
    long peak_kb = 0;
    std::string error;
};

// Runs the watcher on `trace` while `feed`, in a child of its own, writes into the FIFO `fifo`
// (when given); the feeder is ended once the watcher ends.
template <class Feed>
Run watch(const char* watcher, const char* image, const std::string& trace, const std::string& fifo,
          Feed feed)
{
    const std::string error_file = trace + ".stderr";
    pid_t feeder = -1;
    if (!fifo.empty()) {
        feeder = fork();
        if (feeder == 0) {
            std::signal(SIGPIPE, SIG_DFL);
            std::FILE* out = std::fopen(fifo.c_str(), "w");
            if (out != nullptr) {
                feed(out);
            }
            _exit(0);
        }
    }
    const pid_t child = fork();
    if (child == 0) {
        const int err = open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = open("/dev/null", O_WRONLY);
        dup2(err, 2);
        dup2(null, 1);
        execl(watcher, watcher, "--image", image, trace.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    Run run;
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    // NOLINTBEGIN(cppcoreguidelines-pro-type-union-access): the C library's status and usage
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.peak_kb = usage.ru_maxrss; // in KB on Linux
    // NOLINTEND(cppcoreguidelines-pro-type-union-access)
    if (feeder > 0) {
        kill(feeder, SIGKILL);
        waitpid(feeder, nullptr, 0);
    }
    if (std::FILE* in = std::fopen(error_file.c_str(), "r")) {
        char text[512] = {};
        run.error.assign(text, std::fread(text, 1, sizeof text - 1, in));
        std::fclose(in);
    }
    return run;
}

// The example's run, revolution after revolution: each slot clears the event and writes its
// column and motor level, as the firmware with display_config.h's values does.
void long_trace(std::FILE* out, long revolutions)
{
    std::fputs("nrf51_gpio_write offset 0x518 value 0x7ffff\n"
               "nrf51_timer_write timer 0 write addr 0x540 data 0xc80 size 4\n"
               "nrf51_timer_write timer 0 write addr 0x200 data 0x1 size 4\n"
               "nrf51_timer_write timer 0 write addr 0x0 data 0x1 size 4\n",
               out);
    long step = 0;
    unsigned level = 0;
    for (long r = 0; r < revolutions; ++r) {
        const bool banner = r % 125 >= 75;
        const int slots = banner ? banner_columns : globe_columns;
        for (int c = 0; c < slots; ++c) {
            if (c % (slots / 4) == 0) {
                level = static_cast<unsigned>(motor(static_cast<int>(step++ % 16)));
            }
            std::fputs("nrf51_timer_write timer 0 write addr 0x140 data 0x0 size 4\n", out);
            const int leds = banner ? led_write(c) : led_globe(c);
            std::fprintf(out, "nrf51_gpio_write offset 0x504 value 0x%x\n",
                         (static_cast<unsigned>(leds) & 0xffff) | level << 16);
            // A new picture's period, set while the timer counts its first slot.
            if (c == 0 && r > 0 && (r % 125 == 0 || r % 125 == 75)) {
                std::fprintf(out, "nrf51_timer_write timer 0 write addr 0x540 data 0x%x size 4\n",
                             banner ? 6400 : 3200);
            }
        }
    }
}

// A copy of `image` whose ELF header claims the largest section table it can name, 65535
// entries of 65535 bytes (4 GB), in a file of a few KB. Empty when it cannot be written.
std::string lying_image(const char* image, const std::string& folder)
{
    const std::string copy = folder + "/lying.elf";
    std::FILE* in = std::fopen(image, "rb");
    std::FILE* out = std::fopen(copy.c_str(), "wb");
    bool written = in != nullptr && out != nullptr;
    if (written) {
        char bytes[4096];
        for (std::size_t at = 0, got = 0; (got = std::fread(bytes, 1, sizeof bytes, in)) > 0;
             at += got) {
            if (at == 0 && got >= 52) {
                std::memset(bytes + 46, 0xff, 4); // e_shentsize and e_shnum
            }
            written = written && std::fwrite(bytes, 1, got, out) == got;
        }
    }
    if (in != nullptr) {
        std::fclose(in);
    }
    if (out != nullptr && std::fclose(out) != 0) {
        written = false;
    }
    return written ? copy : "";
}

// Prints the run's verdict; returns 1 for a failure, else 0.
int expect(const char* what, const Run& run, int status, const char* error)
{
    const bool right = run.status == status && run.error.find(error) != std::string::npos &&
                       run.peak_kb <= peak_limit_kb;
    std::printf("%s %s: status %d, peak %ld KB (at most %ld), standard error: %s\n",
                right ? "PASS" : "FAIL", what, run.status, run.peak_kb, peak_limit_kb,
                run.error.c_str());
    if (!right) {
        std::printf("  expected status %d and \"%s\"\n", status, error);
    }
    return right ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: display_watch_memory_test DISPLAY_WATCH IMAGE WORK_FOLDER\n");
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    const std::string folder = argv[3];
    mkdir(folder.c_str(), 0700);
    const std::string fifo = folder + "/trace.fifo";
    unlink(fifo.c_str());
    if (mkfifo(fifo.c_str(), 0600) != 0) {
        std::perror("mkfifo");
        return 2;
    }
    int failures = 0;
    failures += expect("/dev/zero", watch(argv[1], argv[2], "/dev/zero", "", [](std::FILE*) {}), 2,
                       ":1: the line is longer than 1024 characters");
    failures += expect("a line without end",
                       watch(argv[1], argv[2], fifo, fifo,
                             [](std::FILE* out) {
                                 for (;;) {
                                     std::fputs("nrf51_gpio_write offset 0x504 value 0x1 ", out);
                                 }
                             }),
                       2, ":1: the line is longer than 1024 characters");
    // 5,000 revolutions, 200 s of the globe's running: 800,000 slots in some 80 MB of trace, more
    // than twice the limit for a reader that kept it.
    failures += expect("a long trace through a FIFO",
                       watch(argv[1], argv[2], fifo, fifo,
                             [](std::FILE* out) {
                                 long_trace(out, 5000);
                                 std::fclose(out);
                             }),
                       0, "");
    // The image is read in bounded memory too: a header's sizes are checked against the file's.
    const std::string lying = lying_image(argv[2], folder);
    if (lying.empty()) {
        std::perror("the lying image");
        return 2;
    }
    failures += expect("an image that claims a 4 GB section table",
                       watch(argv[1], lying.c_str(), "/dev/null", "", [](std::FILE*) {}), 2,
                       "an ELF image without a readable section table");
    unlink(fifo.c_str());
    return failures == 0 ? 0 : 1;
}
