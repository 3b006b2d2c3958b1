/* SPDX-License-Identifier: MIT */
/* Both headers of the module, compiled by the tests as C89 and as C++98 with -pedantic-errors, as
 * old firmware toolchains still build. */
#include "globe.h"
#include "globe_data.h"
/* The tables' header by its name before 1.2.0, which firmware may still use. */
#include "globe_tables.h"

int first_picture_column(void)
{
    return led_globe(0) - (int)(globe1[0] + globe2[0]);
}
