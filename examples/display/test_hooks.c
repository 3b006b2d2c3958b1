/* SPDX-License-Identifier: MIT
 *
 * The test build's hooks (test_hooks.h). */
#include "test_hooks.h"
#include "nrf51.h"
#include "semihosting.h"

#include <stdint.h>

#if !defined DISPLAY_RUN_REVOLUTIONS || DISPLAY_RUN_REVOLUTIONS < 1
#error "a test build ends its run after DISPLAY_RUN_REVOLUTIONS revolutions, 1 or more"
#endif

enum { fault_status = 2 };

static volatile uint32_t revolutions_shown;

void test_hook_revolution_shown(void)
{
    ++revolutions_shown;
}

void test_hook_woken(void)
{
    /* The ticks from the slot's start to the interrupt's return, in CC[1]: under the emulator's
     * exact instruction count, a second measure of what the interrupt took. */
    TIMER0_TASKS_CAPTURE1 = 1;
    (void)TIMER0_CC1;
    if (revolutions_shown == DISPLAY_RUN_REVOLUTIONS) {
        semihosting_exit(0);
    }
}

void test_hook_fault(void)
{
    semihosting_exit(fault_status);
}
