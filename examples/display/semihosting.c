/* SPDX-License-Identifier: MIT */
#include "semihosting.h"

#include <stdint.h>

/* SYS_EXIT_EXTENDED with ADP_Stopped_ApplicationExit: the status reaches the host. */
void semihosting_exit(int status)
{
    enum { sys_exit_extended = 0x20, adp_stopped_application_exit = 0x20026 };
    const uint32_t block[2] = {adp_stopped_application_exit, (uint32_t)status};
    register uint32_t operation __asm("r0") = sys_exit_extended;
    register const uint32_t* argument __asm("r1") = block;
    /* The asm receives only the block's address, so the "memory" clobber makes the compiler store
       both words before the trap. */
    __asm volatile("bkpt 0xAB" : : "r"(operation), "r"(argument) : "memory");
    /* Keeps the noreturn promise if execution resumes after the breakpoint. */
    for (;;) {
    }
}
