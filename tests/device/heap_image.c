/* SPDX-License-Identifier: MIT */
/* A device image that takes heap until none is left: every block must lie below the stack's
 * reserved space, and malloc must then fail instead of handing out the stack. Exits 0 when it does.
 */
#include <stddef.h>
#include <stdlib.h>

extern char __heap_end[]; /* from memory.ld: where the stack's reserved space begins */

int main(void)
{
    const size_t block_size = 64;
    int blocks = 0;
    for (char* block = malloc(block_size); block != NULL; block = malloc(block_size)) {
        if (block + block_size > __heap_end) {
            return 1;
        }
        ++blocks;
    }
    /* At least HEAP_AT_LEAST bytes of memory.ld were there to take. */
    return blocks >= 2048 / 64 - 1 ? 0 : 1;
}
