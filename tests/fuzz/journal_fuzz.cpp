// SPDX-License-Identifier: MIT
//
// libFuzzer harness for the journal's parser: any bytes give either what is wrong with them, or a
// journal whose files stay inside the tree, each named once with copies named for it, and which
// reads back the same from the text globe_tables would write for it.

#include "journal_format.h"

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

namespace {

bool same(const Journal& one, const Journal& other)
{
    if (one.step != other.step || one.copies.size() != other.copies.size()) {
        return false;
    }
    for (std::size_t i = 0; i < one.copies.size(); ++i) {
        const JournalCopies& a = one.copies[i];
        const JournalCopies& b = other.copies[i];
        if (a.file != b.file || a.new_copy != b.new_copy || a.old_copy != b.old_copy) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): libFuzzer's bytes as chars
    const std::string text(reinterpret_cast<const char*>(data), size);
    Journal journal;
    if (const std::optional<std::string> wrong = read_journal(text, journal)) {
        check(!wrong->empty());
        return 0;
    }
    std::set<std::string> files;
    for (const JournalCopies& copies : journal.copies) {
        check(files.insert(copies.file).second);
        check(!copies.file.empty() && copies.file[0] != '/');
        check(("/" + copies.file + "/").find("/../") == std::string::npos);
        check(copies.new_copy.find('/') == std::string::npos);
        check(copies.old_copy.find('/') == std::string::npos);
        check(copies.new_copy.rfind(copy_name(copies.file, "new", ""), 0) == 0);
        check(copies.old_copy.rfind(copy_name(copies.file, "old", ""), 0) == 0);
    }
    check(journal.step != JournalStep::unwritten || journal.copies.empty());
    if (journal.step == JournalStep::unwritten) {
        return 0;
    }
    std::string written = planned_journal(journal.copies);
    if (journal.step != JournalStep::planned) {
        written += journal_ready;
    }
    if (journal.step == JournalStep::undo) {
        written += journal_undo;
    }
    Journal again;
    check(!read_journal(written, again) && same(again, journal));
    return 0;
}
