/* SPDX-License-Identifier: MIT
 *
 * Ending a run on an emulator or under a debugger with an exit status, through Arm semihosting.
 * Only the builds that end their run use it: without a debugger, a real board faults on it. */
#ifndef SEMIHOSTING_H
#define SEMIHOSTING_H

void semihosting_exit(int status) __attribute__((noreturn));

#endif
