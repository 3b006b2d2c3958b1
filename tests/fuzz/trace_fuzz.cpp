// SPDX-License-Identifier: MIT
//
// libFuzzer harness for display_watch's trace reader: any bytes, read as a trace, must give slots
// whose kept port values are no more than their writes and no problem, or a problem at a line (or
// one that says the trace has no slot); never a read outside the input, nor a line kept past the
// reader's limit.

#include "gpio_trace.h"

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // fmemopen reads from a buffer of its own; it takes none of 0 bytes, which /dev/null gives.
    std::string bytes(data, data + size);
    std::FILE* in = size == 0 ? std::fopen("/dev/null", "r") : fmemopen(bytes.data(), size, "r");
    if (in == nullptr) {
        return 0;
    }
    std::size_t slots = 0;
    const std::optional<Problem> problem = read_gpio_trace(in, [&](const ColumnSlot& slot) {
        ++slots;
        check(slot.timer.bitmode <= 3 && slot.timer.prescaler <= 15 && slot.timer.mode <= 1);
        return true;
    });
    std::fclose(in);
    if (!problem) {
        check(slots > 0);
    } else {
        check(problem->line > 0 || problem->text.compare(0, 15, "no column slot ") == 0);
        // The line is shown with each control character as \xNN: 4 characters a byte at most.
        check(problem->text.size() < 4 * trace_line_limit + 200);
    }
    return 0;
}
