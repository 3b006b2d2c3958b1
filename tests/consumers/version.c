/* SPDX-License-Identifier: MIT
 *
 * Prints the module's version as its installed header gives it, and fails unless the combined
 * number agrees with the three parts. */
#include "globe.h"

#include <stdio.h>

#if GLOBE_VERSION != GLOBE_VERSION_MAJOR * 10000 + GLOBE_VERSION_MINOR * 100 + GLOBE_VERSION_PATCH
#error "GLOBE_VERSION disagrees with its parts"
#endif

int main(void)
{
    printf("%d.%d.%d", GLOBE_VERSION_MAJOR, GLOBE_VERSION_MINOR, GLOBE_VERSION_PATCH);
    return 0;
}
