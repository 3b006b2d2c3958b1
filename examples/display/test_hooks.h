/* SPDX-License-Identifier: MIT
 *
 * What a test build adds to the firmware, and only a test build (DISPLAY_TEST_HOOKS, set by
 * -DDISPLAY_RUN_REVOLUTIONS=N): the run ends after N revolutions with status 0, and a fault with
 * status 2, through semihosting; each wake-up captures TIMER0, for the cost report. In a board's
 * build the hooks are empty and cost nothing.
 */
#ifndef TEST_HOOKS_H
#define TEST_HOOKS_H

#ifdef DISPLAY_TEST_HOOKS
void test_hook_revolution_shown(void);
void test_hook_woken(void);
void test_hook_fault(void);
#else
static inline void test_hook_revolution_shown(void) {}
static inline void test_hook_woken(void) {}
static inline void test_hook_fault(void) {}
#endif

#endif
