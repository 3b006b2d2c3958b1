// SPDX-License-Identifier: MIT
//
// The column tables of a source file, in the layout this project writes them:
//
//     const int32_t w[banner_columns] = {          or: const std::int32_t wt[100] = {
//         // clang-format off
//         /*   0 */     0,     0,     0, ...        ten values a line, each five wide
//         /*  10 */     0,  6144, ...,  // 11 disc  a comment may follow the line's last comma
//         // clang-format on
//     };
//
// Values are changed in place: every other character of the file stays as it was.
#ifndef TABLE_SOURCE_H
#define TABLE_SOURCE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TableSource {
  public:
    explicit TableSource(const std::string& text);

    // Reads the `count` values of table `name`. On failure, returns false and sets `problem` to
    // "LINE: what is wrong", the line counted from 1, or " what is wrong" if the table is missing,
    // ready to follow the file's name and a colon.
    bool read(const std::string& name, std::size_t count, std::vector<std::int32_t>& values,
              std::string& problem) const;

    // Gives table `name`, which read() has read, these values: only the lines whose values
    // change are rewritten.
    void write(const std::string& name, const std::vector<std::int32_t>& values);

    std::string text() const;

  private:
    struct ValueLine {
        std::size_t line = 0; // index into lines_
        std::vector<std::int32_t> values;
        std::string comment; // "// ..." after the values, or empty
        bool crlf = false;   // the line ended in "\r\n"
    };

    bool locate(const std::string& name, std::size_t count, std::vector<ValueLine>& table,
                std::string& problem) const;

    std::vector<std::string> lines_; // without their "\n"
};

#endif
