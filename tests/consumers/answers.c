/* SPDX-License-Identifier: MIT */
/* Known answers of the globe module, printed by each consumer project of the tests: the largest
 * picture column, the motor pattern one step before its start, and the brightest banner column. */
#include "globe.h"

#include <stdio.h>

int main(void)
{
    printf("led_globe(119) = %d\n", led_globe(119));
    printf("motor(-1) = %d\n", motor(-1));
    printf("led_write(15) = %d\n", led_write(15));
    return 0;
}
