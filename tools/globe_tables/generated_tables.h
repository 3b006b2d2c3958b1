// SPDX-License-Identifier: MIT
//
// The files globe_tables generates from the pictures: whole files that hold only tables of column
// values, ten values a line with the first index in a comment, so that one changed LED changes
// one line. Their first line says who generated them from what, with the pictures' digest, so that
// a stale file is found; a file without it is a person's, which globe_tables never writes.
#ifndef GENERATED_TABLES_H
#define GENERATED_TABLES_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One table of a generated file: 16 rows of a picture, from `first_row`, as column values.
struct GeneratedTable {
    const char* name;        // "w"
    const char* declaration; // "const int32_t w[banner_columns]"
    const char* about;       // the comment above it, without "// "
    std::size_t picture;     // which of the pictures, an index into the pictures given
    int first_row;           // the picture's row that bit 0 lights
};

struct GeneratedFile {
    const char* path;  // relative to the tree's root
    const char* about; // the comment below the licence line, lines without "// "
    std::vector<GeneratedTable> tables;
};

using TableValues = std::vector<std::vector<std::int32_t>>; // by table, then by column

// What every generated file's first line starts with.
extern const char* const generated_mark;

// The digest of the pictures a file is generated from, by their paths relative to the tree's root
// and their bytes: the SHA-256 of the lines "DIGEST  PATH\n" (sha256sum's form), one a picture in
// the order the first line names them, DIGEST being the SHA-256 of its bytes. CMake computes the
// same with file(SHA256) and string(SHA256) (globe/generated_tables.cmake).
std::string pictures_digest(const std::vector<std::string>& picture_paths,
                            const std::vector<std::string>& picture_bytes);

// The first line of a generated file made from pictures at these paths, with their digest.
std::string generated_line(const std::vector<std::string>& picture_paths,
                           const std::string& digest);

// Whether `text` starts with a generated file's first line.
bool is_generated(const std::string& text);

// The whole file for these values, with `first_line` as its first line.
std::string generated_text(const GeneratedFile& file, const std::string& first_line,
                           const TableValues& values);

// The values of each table of `text`, if `text` is exactly what generated_text writes for them
// with its own first line; nothing if it is not, whatever it holds.
std::optional<TableValues> read_generated(const GeneratedFile& file, const std::string& text);

#endif
