/* SPDX-License-Identifier: MIT */
/* A device image that faults at once: the start-up code's handler must end the run with status 2.
 */
int main(void)
{
    __builtin_trap();
}
