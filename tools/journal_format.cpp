// SPDX-License-Identifier: MIT

#include "journal_format.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

namespace {

// Builds and parses the text of the replacement journal; it touches no file itself.
// planned_journal() writes the header, one line per file and the closing mark, while
// read_journal() splits a text at its line ends and feeds the pieces to a JournalReader, which
// fills the caller's Journal as it goes. Whole lines are matched exactly, but a last piece without
// a line end is judged more loosely, since a stopped run can leave one. Both directions share the
// constants below and copy_name(), so a change to either alters what can be read back.
const std::string header = "globe_tables journal 2";
const std::string copies_word = "copies ";
const char* const planned_line = "planned";

const std::size_t suffix_length = 6;

std::string base_name(const std::string& file)
{
    const std::string::size_type slash = file.rfind('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

// A path relative to the root that stays inside the tree: no empty, "." or ".." part.
bool inside_tree(const std::string& file)
{
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type slash = file.find('/', start);
        // With no further slash, the count is huge and substr() stops at the end of the string. An
        // absolute path fails here at once: "/a" has an empty first part.
        const std::string part = file.substr(start, slash - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
        start = slash + 1;
    }
}

bool copy_of(const std::string& copy, const std::string& file, const char* kind)
{
    // For "globe/globe.cpp" and "new" the prefix is ".globe.cpp.new-", 15 characters, so the copy
    // must have 21. The size is tested first, which keeps the iterator sum below within the
    // string. As neither prefix nor suffix can hold a slash, an accepted copy name stays in its
    // file's folder.
    const std::string prefix = copy_name(file, kind, "");
    return copy.size() == prefix.size() + suffix_length &&
           copy.compare(0, prefix.size(), prefix) == 0 &&
           std::all_of(copy.begin() + static_cast<std::ptrdiff_t>(prefix.size()), copy.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// "copies FILE NEW OLD", or nothing if the line is not one.
std::optional<JournalCopies> copies_line(const std::string& line)
{
    if (line.compare(0, copies_word.size(), copies_word) != 0) {
        return std::nullopt;
    }
    const std::string::size_type first = line.find(' ', copies_word.size());
    const std::string::size_type second =
        first == std::string::npos ? first : line.find(' ', first + 1);
    // Exactly two spaces must follow the leading word, so a path that itself holds a space is
    // refused.
    if (second == std::string::npos || line.find(' ', second + 1) != std::string::npos) {
        return std::nullopt;
    }
    JournalCopies copies{line.substr(copies_word.size(), first - copies_word.size()),
                         line.substr(first + 1, second - first - 1), line.substr(second + 1)};
    if (!inside_tree(copies.file) || !copy_of(copies.new_copy, copies.file, "new") ||
        !copy_of(copies.old_copy, copies.file, "old")) {
        return std::nullopt;
    }
    return copies;
}

bool starts(const std::string& whole, const std::string& part)
{
    // A `part` longer than `whole` compares unequal, and an empty one matches.
    return whole.compare(0, part.size(), part) == 0;
}

} // namespace

const char* const journal_ready = "ready\n";
const char* const journal_undo = "undo\n";

std::string copy_name(const std::string& file, const char* kind, const std::string& suffix)
{
    return "." + base_name(file) + "." + kind + "-" + suffix;
}

std::string planned_journal(const std::vector<JournalCopies>& copies)
{
    std::string text = header + "\n";
    for (const JournalCopies& file : copies) {
        text += copies_word + file.file + " " + file.new_copy + " " + file.old_copy + "\n";
    }
    // The mark comes last, so a text cut anywhere before its line end still reads as unwritten.
    return text + planned_line + "\n";
}

namespace {

// The journal's lines, one at a time, in the order they are written.
class JournalReader {
  public:
    explicit JournalReader(Journal& journal) : journal_(journal) {}

    // Takes a whole line; what is wrong with it, if anything.
    std::optional<std::string> take(const std::string& line)
    {
        if (!header_read_) {
            header_read_ = line == header;
            return header_read_
                       ? std::nullopt
                       : std::optional<std::string>("its first line is not \"" + header + "\"");
        }
        // Names from the journal later reach system calls through c_str(), which would end at the
        // NUL and name another file than the one checked.
        if (line.find('\0') != std::string::npos) {
            return std::string("it holds a NUL byte");
        }
        // Files are accepted only until the first mark. A malformed entry falls through to the
        // mark test and ends as the error below.
        if (next_mark_ == 0) {
            if (std::optional<JournalCopies> copies = copies_line(line)) {
                return add(*copies);
            }
        }
        if (next_mark_ < mark_count && line == marks[next_mark_]) {
            journal_.step = steps[next_mark_];
            ++next_mark_;
            return std::nullopt;
        }
        return "a line is not what a journal holds there: \"" + line + "\"";
    }

    // Takes the last line when no line end follows it: the line being written when the run
    // stopped, which may be only the start of the header, of the list, or of the next step's mark.
    std::optional<std::string> take_cut_short(const std::string& line) const
    {
        // After "planned", a trailing "rea" or even "ready" passes and the step stays planned,
        // while "und" is an error. After "undo" no mark is left, so any trailing text is refused.
        if (!header_read_
                ? starts(header, line)
                : next_mark_ == 0 || (next_mark_ < mark_count && starts(marks[next_mark_], line))) {
            return std::nullopt;
        }
        return "its last line is cut short: \"" + line + "\"";
    }

  private:
    static const std::size_t mark_count = 3;
    // Parallel to `steps`: the same index gives a mark and the step it sets.
    const std::string marks[mark_count] = {planned_line, "ready", "undo"};
    const JournalStep steps[mark_count] = {JournalStep::planned, JournalStep::ready,
                                           JournalStep::undo};

    std::optional<std::string> add(const JournalCopies& copies)
    {
        const bool named_before =
            std::any_of(journal_.copies.begin(), journal_.copies.end(),
                        [&](const JournalCopies& other) { return other.file == copies.file; });
        if (named_before) {
            return "it names " + copies.file + " twice";
        }
        journal_.copies.push_back(copies);
        return std::nullopt;
    }

    Journal& journal_;
    bool header_read_ = false;
    // Index of the only mark acceptable next, so marks can be neither skipped nor repeated.
    std::size_t next_mark_ = 0;
};

} // namespace

std::optional<std::string> read_journal(const std::string& text, Journal& journal)
{
    // Starts afresh, but an error return can leave the journal partly filled; its contents count
    // only when nothing is returned. An empty text is no error and gives an unwritten journal.
    journal = Journal{};
    JournalReader reader(journal);
    for (std::string::size_type at = 0; at < text.size();) {
        const std::string::size_type end = text.find('\n', at);
        if (end == std::string::npos) {
            if (std::optional<std::string> wrong = reader.take_cut_short(text.substr(at))) {
                return wrong;
            }
            break;
        }
        if (std::optional<std::string> wrong = reader.take(text.substr(at, end - at))) {
            return wrong;
        }
        at = end + 1;
    }
    if (journal.step == JournalStep::unwritten) {
        journal.copies.clear(); // the list was never finished: no copy of it was made
    }
    return std::nullopt;
}
