// SPDX-License-Identifier: MIT
//
// The known answers of answers.c, from a C++14 program: the module must leave its standard alone.
#include "globe.h"

#include <cstdio>

static_assert(__cplusplus == 201402L, "the consumer is built as C++14");

int main()
{
    std::printf("led_globe(119) = %d\n", led_globe(119));
    std::printf("motor(-1) = %d\n", motor(-1));
    std::printf("led_write(15) = %d\n", led_write(15));
    return 0;
}
