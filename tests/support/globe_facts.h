// SPDX-License-Identifier: MIT
//
// Facts about the display's data, read from the pictures the tables are generated from
// (globe/pictures) rather than from the module, for tests that check the module or a drawing of
// it. Edited pictures change the facts with them, so no test pins today's data.
#ifndef GLOBE_FACTS_H
#define GLOBE_FACTS_H

#include <string>
#include <vector>

// The picture files' lines, without their ends: the globe picture (32 lines of 200 LEDs) and the
// banner (16 of 100). Read once; a missing or misshapen picture stops the test program.
const std::vector<std::string>& globe_picture_lines();
const std::vector<std::string>& banner_picture_lines();

// The folder the pictures are read from.
std::string pictures_folder();

// Column values as the pictures draw them, bit b lighting row b: the globe picture's upper layer
// (rows 0 to 15, layer 0) or lower layer (rows 16 to 31, layer 1), and the banner.
int picture_layer(int layer, int column);
int banner_column(int column);

// Whether both layers of the globe picture light the same LED in the column, so that their sum
// differs from their union there.
bool layers_overlap(int column);

// Whether the sum of the layers carries past the 16-row band in the column.
bool sum_carries(int column);

#endif
