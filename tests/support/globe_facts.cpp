// SPDX-License-Identifier: MIT

#include "globe_facts.h"

#include "globe.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

// Turns picture files of '#' and '.' into column numbers, with bit b set where row b of a band is
// lit. The two line getters load their file on the first call and keep it in a static, and the
// column functions read from those lines. A file of the wrong shape ends the process with status
// 2, so later code can count on full rows.
std::vector<std::string> read_picture(const char* name, std::size_t rows, std::size_t columns)
{
    const std::string path = pictures_folder() + "/" + name;
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // A line with a CRLF end would otherwise be one character too wide and fail the shape
        // check.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    bool shaped = lines.size() == rows;
    for (const std::string& line : lines) {
        shaped =
            shaped && line.size() == columns && line.find_first_not_of("#.") == std::string::npos;
    }
    if (!shaped) {
        std::fprintf(stderr, "%s is no picture of %zu lines of %zu LEDs\n", path.c_str(), rows,
                     columns);
        std::exit(2);
    }
    return lines;
}

int column_value(const std::vector<std::string>& lines, int first_row, int column)
{
    int value = 0;
    for (int bit = 0; bit < band_rows; ++bit) {
        const std::string& line =
            lines.at(static_cast<std::size_t>(first_row) + static_cast<std::size_t>(bit));
        // Lit rows 0 and 3 give 1 + 8 = 9.
        value |= line.at(static_cast<std::size_t>(column)) == '#' ? 1 << bit : 0;
    }
    return value;
}

} // namespace

std::string pictures_folder()
{
    return GLOBE_PICTURES_FOLDER;
}

const std::vector<std::string>& globe_picture_lines()
{
    static const std::vector<std::string> lines =
        read_picture("globe.txt", std::size_t{2} * band_rows, globe_columns);
    return lines;
}

const std::vector<std::string>& banner_picture_lines()
{
    static const std::vector<std::string> lines =
        read_picture("banner.txt", band_rows, banner_columns);
    return lines;
}

int picture_layer(int layer, int column)
{
    // Layer 1 starts at row band_rows, which becomes its bit 0.
    return column_value(globe_picture_lines(), layer * band_rows, column);
}

int banner_column(int column)
{
    return column_value(banner_picture_lines(), 0, column);
}

bool layers_overlap(int column)
{
    return (picture_layer(0, column) & picture_layer(1, column)) != 0;
}

bool sum_carries(int column)
{
    // Overlap alone is not enough: 0x0001 + 0x0001 stays within 16 bits, while 0x8000 + 0x8000 =
    // 0x10000 carries.
    return picture_layer(0, column) + picture_layer(1, column) > 0xFFFF;
}
