/*
 * Reads and rewrites tables of integers inside a source text, leaving the lines around them as
 * they were. The constructor cuts the text into lines and text() joins them again. Both read() and
 * write() go through locate(), which finds a table by name and accepts a value line only if
 * format_line(), given what scan_line() read from it, produces the same line. So write() can
 * rebuild those lines with new values and keep their comments and line ends.
 */
#include "table_source.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

const std::size_t values_per_line = 10;
const char* const clang_format_off = "    // clang-format off";
const char* const clang_format_on = "    // clang-format on";
const char* const table_end = "};";

std::string format_line(std::size_t first_index, const std::vector<std::int32_t>& values,
                        const std::string& comment)
{
    // The index line just fits: 7 characters before the number, up to 20 digits of a 64-bit index,
    // 4 after it and the terminating null make 32.
    char field[32];
    std::snprintf(field, sizeof field, "    /* %3zu */ ", first_index);
    std::string line = field;
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::snprintf(field, sizeof field, i == 0 ? "%5ld," : " %5ld,",
                      static_cast<long>(values[i]));
        line += field;
    }
    if (!comment.empty()) {
        line += "  " + comment;
    }
    return line;
}

// Reads the values and comment of a line such as "    /*  10 */     0,  6144,  // 11 disc"; its
// exact layout is checked afterwards, by formatting what was read.
bool scan_line(const std::string& line, std::vector<std::int32_t>& values, std::string& comment)
{
    // The index inside the comment is not read here; a wrong one shows up when locate() compares
    // the line with its formatted form.
    const std::string::size_type close = line.find("*/");
    if (line.compare(0, 7, "    /* ") != 0 || close == std::string::npos) {
        return false;
    }
    std::string rest = line.substr(close + 2);
    const std::string::size_type slashes = rest.find("//");
    comment = slashes == std::string::npos ? "" : rest.substr(slashes);
    // Without a comment slashes is npos, and substr keeps the whole rest.
    rest = rest.substr(0, slashes);
    values.clear();
    const char* at = rest.c_str();
    for (;;) {
        while (*at == ' ') {
            ++at;
        }
        if (*at == '\0') {
            return !values.empty();
        }
        char* end = nullptr;
        // strtol sets errno on overflow but does not clear it on success, so an older error would
        // reject a good value.
        errno = 0;
        const long value = std::strtol(at, &end, 10);
        // The comma is required after the last value too. The range check matters where long has
        // 64 bits and strtol accepts more than an int32_t holds.
        if (end == at || *end != ',' || errno != 0 || value < INT32_MIN || value > INT32_MAX) {
            return false;
        }
        values.push_back(static_cast<std::int32_t>(value));
        at = end + 1;
    }
}

bool starts_table(std::string line, const std::string& name)
{
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    for (const char* type : {"const int32_t ", "const std::int32_t "}) {
        const std::string start = type + name + "[";
        // Something must stand between the brackets, and the first bracket after the name must be
        // the closing one at the end: "w[banner_columns] = {" matches, "w[] = {" and "w[2][3] = {"
        // do not.
        if (line.compare(0, start.size(), start) == 0 && line.size() > start.size() + 5 &&
            line.compare(line.size() - 5, 5, "] = {") == 0 &&
            line.find_first_of("[]", start.size()) == line.size() - 5) {
            return true;
        }
    }
    return false;
}

std::string at(std::size_t index)
{
    // Indexes count from 0, the line numbers in messages from 1.
    return std::to_string(index + 1) + ": ";
}

} // namespace

TableSource::TableSource(const std::string& text)
{
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type end = text.find('\n', start);
        // On the last line end is npos, and substr cuts the oversized length to what is left. Text
        // ending in a newline yields a final empty line, so text() gives that newline back.
        lines_.push_back(text.substr(start, end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
}

std::string TableSource::text() const
{
    std::string text;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        text += i == 0 ? "" : "\n";
        text += lines_[i];
    }
    return text;
}

bool TableSource::locate(const std::string& name, std::size_t count, std::vector<ValueLine>& table,
                         std::string& problem) const
{
    std::size_t header = lines_.size();
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (starts_table(lines_[i], name)) {
            // The search goes on after a match, because a second table of the same name would make
            // the choice ambiguous; lines_.size() means none found yet.
            if (header != lines_.size()) {
                problem = at(i) + "a second table " + name + ", after the one on line " +
                          std::to_string(header + 1);
                return false;
            }
            header = i;
        }
    }
    if (header == lines_.size()) {
        problem = " no table " + name + " (a line \"const int32_t " + name + "[...] = {\")";
        return false;
    }

    table.clear();
    std::size_t line = header + 1;
    // Moves on to the next line only on a match. Past the end of the text the line counts as
    // empty, which matches none of the expected texts.
    const auto expect = [&](const char* text) {
        std::string body = line < lines_.size() ? lines_[line] : "";
        if (!body.empty() && body.back() == '\r') {
            body.pop_back();
        }
        if (body != text) {
            problem = at(line) + "table " + name + " goes on here with \"" + text + "\"";
            return false;
        }
        ++line;
        return true;
    };
    if (!expect(clang_format_off)) {
        return false;
    }
    std::size_t entries = 0;
    while (entries < count) {
        ValueLine value_line;
        value_line.line = line;
        std::string body = line < lines_.size() ? lines_[line] : "";
        value_line.crlf = !body.empty() && body.back() == '\r';
        if (value_line.crlf) {
            body.pop_back();
        }
        // The last line takes what remains: 16 entries give lines of 10 and 6.
        const std::size_t wanted =
            count - entries < values_per_line ? count - entries : values_per_line;
        char index[32];
        std::snprintf(index, sizeof index, "/* %3zu */", entries);
        const std::string form = std::string("\"") + index + "\" and " + std::to_string(wanted) +
                                 " values, five characters wide and each followed by a comma";
        if (!scan_line(body, value_line.values, value_line.comment)) {
            problem = at(line) + "table " + name + " goes on here with a line of values: " + form;
            return false;
        }
        const std::string expected = format_line(entries, value_line.values, value_line.comment);
        // The comparison also catches what scan_line() lets through, such as wrong spacing or a
        // value written +5.
        if (value_line.values.size() != wanted || body != expected) {
            problem = at(line) + "this line of table " + name +
                      " is not in the form globe_tables writes: " + form;
            return false;
        }
        entries += wanted;
        table.push_back(value_line);
        ++line;
    }
    // A table with more than count values fails here, as another value line stands where the
    // closing marker is expected.
    return expect(clang_format_on) && expect(table_end);
}

bool TableSource::read(const std::string& name, std::size_t count,
                       std::vector<std::int32_t>& values, std::string& problem) const
{
    std::vector<ValueLine> table;
    // On failure values keeps its old contents.
    if (!locate(name, count, table, problem)) {
        return false;
    }
    values.clear();
    for (const ValueLine& line : table) {
        values.insert(values.end(), line.values.begin(), line.values.end());
    }
    return true;
}

void TableSource::write(const std::string& name, const std::vector<std::int32_t>& values)
{
    std::vector<ValueLine> table;
    std::string problem;
    // The number of values must equal the table's size; otherwise locate() fails and the text
    // stays unchanged, without a report to the caller.
    if (!locate(name, values.size(), table, problem)) {
        return;
    }
    std::size_t entry = 0;
    for (ValueLine& line : table) {
        const std::size_t first = entry;
        for (std::int32_t& value : line.values) {
            // locate() has checked that the lines hold exactly values.size() entries together, so
            // entry stays in range.
            value = values[entry++];
        }
        lines_[line.line] = format_line(first, line.values, line.comment) + (line.crlf ? "\r" : "");
    }
}
