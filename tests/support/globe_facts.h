// SPDX-License-Identifier: MIT
//
// Facts about the display's data, known from the picture itself rather than read from the module,
// for tests that check the module or a drawing of it.
#ifndef GLOBE_FACTS_H
#define GLOBE_FACTS_H

// Whether both layers of the globe picture light the same LED in the column, so that their sum
// differs from their union there: the runs 56-77, 103-115, 119-121 and 155-176, and 149 and 183.
inline bool layers_overlap(int column)
{
    return (column >= 56 && column <= 77) || (column >= 103 && column <= 115) ||
           (column >= 119 && column <= 121) || (column >= 155 && column <= 176) || column == 149 ||
           column == 183;
}

// Whether the sum of the layers carries past the 16-row band in the column.
inline bool sum_carries(int column)
{
    return column == 119 || column == 120;
}

#endif
