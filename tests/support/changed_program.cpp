// SPDX-License-Identifier: MIT

#include "changed_program.h"

#include "elf_symbol.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

std::vector<unsigned char> read_file(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // A stream that failed to open makes both iterators equal at once, so the result is an empty
    // vector and no exception; the caller cannot tell an unreadable file from an empty one.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

ProgramRun run_changed_program(const std::vector<unsigned char>& image, const TableChange& change,
                               const std::vector<std::string>& arguments,
                               const std::vector<std::string>& emulator,
                               const std::vector<std::string>& environment)
{
    std::vector<unsigned char> changed = image;
    const SymbolBytes bytes = find_symbol_bytes(changed, change.table);
    const std::size_t entry_size = sizeof(std::int32_t);
    // Entry 3 of a table at offset 4096 lies at 4096 + 3 * 4 = 4108. A negative entry wraps around
    // in this unsigned arithmetic, so the position may be used only after the test below has
    // refused such entries.
    const std::size_t at = bytes.offset + static_cast<std::size_t>(change.entry) * entry_size;
    if (!bytes.found || change.entry < 0 || change.bit < 0 || change.bit >= 32 ||
        at + entry_size > bytes.offset + bytes.size) {
        std::fprintf(stderr, "no bit %d of entry %d of %s in the program%s%s\n", change.bit,
                     change.entry, change.table.c_str(), bytes.problem.empty() ? "" : ": ",
                     bytes.problem.c_str());
        return {};
    }
    // The entry is stored little-endian, as find_symbol_bytes makes sure.
    changed[at + static_cast<std::size_t>(change.bit / 8)] ^= 1U << (change.bit % 8);

    char path[] = "changed_program_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        std::perror("mkstemp");
        return {};
    }
    // mkstemp creates the file without execute permission, hence the fchmod.
    const bool written =
        write(fd, changed.data(), changed.size()) == static_cast<ssize_t>(changed.size()) &&
        fchmod(fd, S_IRWXU) == 0;
    // Must come before the run: Linux refuses to execute a file that is still open for writing.
    close(fd);
    ProgramRun run;
    if (written) {
        std::vector<std::string> argv = emulator;
        // With no emulator, the copy itself becomes the command.
        argv.push_back(std::string("./") + path);
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        run = run_program(argv, environment);
    } else {
        std::perror("writing the changed program");
    }
    unlink(path);
    return run;
}
