/* SPDX-License-Identifier: MIT */
/* A device image that never ends: its test must fail by its timeout and leave no emulator behind.
 */
int main(void)
{
    for (;;) {
    }
}
