// SPDX-License-Identifier: MIT
//
// The tests' way of running a program: what it wrote and its status, and the limits that end a
// runaway one in seconds, with little written.

#include "run_program.h"
#include "suite_runner.h"

#include <cstdio>
#include <string>

namespace {

bool mentions(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

void keeps_both_streams_and_the_status()
{
    const ProgramRun run = run_program({"sh", "-c", "echo out; echo err >&2; exit 3"});
    CU_ASSERT_EQUAL(run.status, 3);
    CU_ASSERT(run.out == "out\n");
    CU_ASSERT(run.err == "err\n");
}

void names_a_program_it_cannot_run()
{
    const ProgramRun run = run_program({"/no/such/program"});
    CU_ASSERT_EQUAL(run.status, 127);
    CU_ASSERT(mentions(run.err, "cannot run /no/such/program"));
}

// A writer without end is stopped at the file-size limit, not when the disk or memory is full.
void stops_a_file_past_the_limit()
{
    const ProgramRun run =
        run_program({"sh", "-c", "exec head -c 100000000 /dev/zero > \"$0\"", "big.out"});
    std::FILE* written = std::fopen("big.out", "rb");
    long size = -1;
    if (written != nullptr && std::fseek(written, 0, SEEK_END) == 0) {
        size = std::ftell(written);
    }
    if (written != nullptr) {
        std::fclose(written);
    }
    std::remove("big.out");
    CU_ASSERT_EQUAL(run.status, -1);
    CU_ASSERT_EQUAL(size, run_program_file_limit);
    CU_ASSERT(mentions(run.err, "wrote a file past 64 MB and was stopped"));
}

void kills_a_program_past_its_time()
{
    const ProgramRun run = run_program({"sleep", "20"}, {}, 1);
    CU_ASSERT_EQUAL(run.status, -1);
    CU_ASSERT(mentions(run.err, "sleep still ran after 1 s and was killed"));
}

} // namespace

int main()
{
    const named_test tests[] = {
        {"keeps both streams and the status", keeps_both_streams_and_the_status},
        {"names a program it cannot run", names_a_program_it_cannot_run},
        {"stops a file past the limit", stops_a_file_past_the_limit},
        {"kills a program past its time", kills_a_program_past_its_time},
    };
    return run_suite("run_program", tests, sizeof tests / sizeof tests[0]);
}
