// SPDX-License-Identifier: MIT

#include "table_source.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Finds a table of integers in source text, hands out its values and puts new ones in their place.
// The text is kept as lines that join up again to the same bytes. Reading and writing both go
// through one strict search, which takes a table only if it is defined once and each of its value
// lines equals what the formatter here would print for the numbers read from it. That equality
// lets the writer print whole lines afresh without disturbing the rest: an unchanged value comes
// out as the same characters.
const std::size_t values_per_line = 10;
const char* const clang_format_off = "    // clang-format off";
const char* const clang_format_on = "    // clang-format on";
const char* const table_end = "};";

std::string format_line(std::size_t first_index, const std::vector<std::int32_t>& values,
                        const std::string& comment)
{
    char field[32];
    std::snprintf(field, sizeof field, "    /* %3zu */ ", first_index);
    std::string line = field;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Five is the least width, not a limit: 123456 widens the line, and such a line still
        // reads back, since the check prints it the same way.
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
    const std::string::size_type close = line.find("*/");
    // The index inside the comment is skipped, not read; a wrong one shows when the line is
    // printed again with the expected index.
    if (line.compare(0, 7, "    /* ") != 0 || close == std::string::npos) {
        return false;
    }
    std::string rest = line.substr(close + 2);
    const std::string::size_type slashes = rest.find("//");
    comment = slashes == std::string::npos ? "" : rest.substr(slashes);
    rest.resize(slashes == std::string::npos ? rest.size() : slashes);
    values.clear();
    const char* next = rest.c_str();
    for (;;) {
        while (*next == ' ') {
            ++next;
        }
        if (*next == '\0') {
            return !values.empty();
        }
        char* end = nullptr;
        // strtol leaves errno alone on success, so an old error would otherwise make a good number
        // look out of range.
        errno = 0;
        const long value = std::strtol(next, &end, 10);
        // The comma is required after the last value too. The range test matters where long is
        // wider than 32 bits: 2147483648 then parses without an error but does not fit.
        if (end == next || *end != ',' || errno != 0 || value < INT32_MIN || value > INT32_MAX) {
            return false;
        }
        values.push_back(static_cast<std::int32_t>(value));
        next = end + 1;
    }
}

// The line without its "\r", if it ends in "\r\n".
std::string body_of(std::string line)
{
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

// Both spellings of the type are tried. The brackets must hold something, and the first bracket
// after the opening one must belong to the closing "] = {": "wt[100] = {" passes, while "wt[] = {"
// and "wt[2][50] = {" do not.
bool starts_table(const std::string& line, const std::string& name)
{
    const std::string body = body_of(line);
    const auto starts = [&](const char* type) {
        const std::string start = type + name + "[";
        return body.compare(0, start.size(), start) == 0 && body.size() > start.size() + 5 &&
               body.compare(body.size() - 5, 5, "] = {") == 0 &&
               body.find_first_of("[]", start.size()) == body.size() - 5;
    };
    return starts("const int32_t ") || starts("const std::int32_t ");
}

// The line's code: comments and the insides of string and character literals blanked, so that
// nothing in them looks like a definition. `in_comment` carries a /* comment over lines.
std::string code_of(const std::string& line, bool& in_comment)
{
    std::string code(line.size(), ' ');
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        const char next = i + 1 < line.size() ? line[i + 1] : '\0';
        if (in_comment) {
            if (c == '*' && next == '/') {
                in_comment = false;
                ++i;
            }
        } else if (quote != 0) {
            if (c == '\\') {
                ++i;
            } else if (c == quote) {
                quote = 0;
            }
        } else if (c == '/' && next == '/') {
            break;
        } else if (c == '/' && next == '*') {
            in_comment = true;
            ++i;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else {
            code[i] = c;
        }
    }
    return code;
}

bool identifier_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The word that ends just before `end` in `code`, after any spaces.
std::string word_before(const std::string& code, std::size_t end)
{
    while (end > 0 && code[end - 1] == ' ') {
        --end;
    }
    std::size_t start = end;
    while (start > 0 && identifier_char(code[start - 1])) {
        --start;
    }
    return code.substr(start, end - start);
}

// The lines that define an array `name` of int32_t or int, in any layout, dead code included:
// "TYPE name[", its type on the same line. Declarations with extern define nothing.
std::vector<std::size_t> definition_lines(const std::vector<std::string>& lines,
                                          const std::string& name)
{
    std::vector<std::size_t> found;
    bool in_comment = false;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string code = code_of(lines[index], in_comment);
        for (std::size_t at = code.find(name); at != std::string::npos;
             at = code.find(name, at + 1)) {
            std::size_t after = at + name.size();
            while (after < code.size() && code[after] == ' ') {
                ++after;
            }
            // The name must stand alone: for w, neither "new[" nor "w2[" counts, while "w [" does.
            const bool whole = (at == 0 || !identifier_char(code[at - 1])) && after < code.size() &&
                               code[after] == '[';
            const std::string type = word_before(code, at);
            if (whole && (type == "int32_t" || type == "int") &&
                code.find("extern") == std::string::npos) {
                found.push_back(index);
                break;
            }
        }
    }
    return found;
}

std::string value_line_form(std::size_t first, std::size_t wanted)
{
    char index[32];
    std::snprintf(index, sizeof index, "/* %3zu */", first);
    std::string form = "\"";
    form += index;
    form += "\" and " + std::to_string(wanted) +
            " values, five characters wide and each followed by a comma";
    return form;
}

// Reads a line of table `name` that holds `wanted` values from entry `first` on. On failure,
// returns false with `problem` saying what was expected.
bool read_value_line(const std::string& body, const std::string& name, std::size_t first,
                     std::size_t wanted, std::vector<std::int32_t>& values, std::string& comment,
                     std::string& problem)
{
    if (!scan_line(body, values, comment)) {
        problem = "table " + name + " goes on here with a line of values: ";
        problem += value_line_form(first, wanted);
        return false;
    }
    // Printing the line again catches what the scan lets through: a wrong index, other spacing, a
    // leading plus sign or zero.
    if (values.size() != wanted || body != format_line(first, values, comment)) {
        problem = "this line of table " + name + " is not in the form globe_tables writes: ";
        problem += value_line_form(first, wanted);
        return false;
    }
    return true;
}

std::string on_line(std::size_t index)
{
    return std::to_string(index + 1) + ": ";
}

} // namespace

// A final newline leaves an empty last line, so "a\nb\n" becomes "a", "b" and "", and joining them
// with newlines gives the same text back. Empty text becomes one empty line.
TableSource::TableSource(const std::string& text)
{
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type end = text.find('\n', start);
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

// On success `table` holds the value lines in order, with their places in lines_. The size comes
// from `count` alone; what stands between the brackets is not compared with it. On failure `table`
// may hold the lines read so far.
bool TableSource::locate(const std::string& name, std::size_t count, std::vector<ValueLine>& table,
                         std::string& problem) const
{
    // Exactly one definition, in the layout this program writes: a second one, even in dead code
    // such as #if 0, or one in another layout, might be the one the compiler reads.
    const std::vector<std::size_t> definitions = definition_lines(lines_, name);
    if (definitions.empty()) {
        problem = " no table " + name + " (a line \"const int32_t " + name + "[...] = {\")";
        return false;
    }
    if (definitions.size() > 1) {
        problem = on_line(definitions[1]) + "table " + name +
                  " is defined again here, after line " + std::to_string(definitions[0] + 1) +
                  ": globe_tables changes a table only where it is defined once (dead copies, "
                  "as in #if 0, count)";
        return false;
    }
    const std::size_t header = definitions[0];
    if (!starts_table(lines_[header], name)) {
        problem = on_line(header) + "table " + name +
                  " is defined here in a layout globe_tables does not write: a line \"const "
                  "int32_t " +
                  name + "[...] = {\", then ten values a line";
        return false;
    }

    table.clear();
    std::size_t line = header + 1;
    // Past the last line this gives an empty string, which matches none of the expected lines, so
    // a file cut off inside the table ends in an error message instead of a read out of bounds.
    const auto body = [&] { return line < lines_.size() ? body_of(lines_[line]) : ""; };
    const auto expect = [&](const char* text) {
        if (body() != text) {
            problem = on_line(line);
            problem += "table " + name + " goes on here with \"" + text + "\"";
            return false;
        }
        ++line;
        return true;
    };
    if (!expect(clang_format_off)) {
        return false;
    }
    for (std::size_t entries = 0; entries < count; ++line) {
        ValueLine value_line;
        value_line.line = line;
        // Stripping changes the line only if it ended in "\r"; write() puts that back.
        value_line.crlf = line < lines_.size() && body() != lines_[line];
        // Full lines come first and the last takes what is left: 25 entries give 10, 10 and 5.
        const std::size_t wanted =
            count - entries < values_per_line ? count - entries : values_per_line;
        if (!read_value_line(body(), name, entries, wanted, value_line.values, value_line.comment,
                             problem)) {
            problem.insert(0, on_line(line));
            return false;
        }
        entries += wanted;
        table.push_back(value_line);
    }
    // The table must close directly after the last expected value, so further lines of values are
    // refused here.
    return expect(clang_format_on) && expect(table_end);
}

// `values` is replaced only once the whole table has passed; on failure it keeps what it had.
bool TableSource::read(const std::string& name, std::size_t count,
                       std::vector<std::int32_t>& values, std::string& problem) const
{
    std::vector<ValueLine> table;
    if (!locate(name, count, table, problem)) {
        return false;
    }
    values.clear();
    for (const ValueLine& line : table) {
        values.insert(values.end(), line.values.begin(), line.values.end());
    }
    return true;
}

// Searches again instead of relying on places found by read(), with the number of new values as
// the count, so that number must be the one read() was given. If the table does not pass, this
// returns with nothing changed.
void TableSource::write(const std::string& name, const std::vector<std::int32_t>& values)
{
    std::vector<ValueLine> table;
    std::string problem;
    if (!locate(name, values.size(), table, problem)) {
        return;
    }
    std::size_t entry = 0;
    for (ValueLine& line : table) {
        const std::size_t first = entry;
        std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(first), line.values.size(),
                    line.values.begin());
        entry += line.values.size();
        // One line replaces one line, so the indexes found by locate() stay right. In a table of
        // 25, the second line starts at entry 10 and is given values 10 to 19.
        lines_[line.line] = format_line(first, line.values, line.comment) + (line.crlf ? "\r" : "");
    }
}
