/* SPDX-License-Identifier: MIT
 *
 * Start-up code of the display example on the nRF51822: the vector table, the C run-time set-up
 * before main, and the fault handler. */
#include "nrf51.h"
#include "test_hooks.h"

#include <stddef.h>
#include <stdint.h>

/* From display.ld. */
extern const uint32_t __data_load[];
extern uint32_t __data_start[], __data_end[], __bss_start[], __bss_end[];
extern uint32_t __stack_top[];

int main(void);
void reset_handler(void);
void unexpected_exception(void);
void TIMER0_IRQHandler(void);

typedef void handler(void);

enum { nrf51_interrupts = 32 };

/* The Cortex-M0's exceptions by name, then the nRF51's interrupts by number: each handler's place
 * is its name's, and the checks below pin the places the core looks at. */
struct vector_table {
    uint32_t* initial_stack;
    handler* reset;
    handler* nmi;
    handler* hard_fault;
    handler* reserved_4_to_10[7];
    handler* svcall;
    handler* reserved_12_13[2];
    handler* pendsv;
    handler* systick;
    handler* interrupts[nrf51_interrupts];
};
_Static_assert(offsetof(struct vector_table, reset) == 4 * 1, "Reset is vector 1");
_Static_assert(offsetof(struct vector_table, hard_fault) == 4 * 3, "HardFault is vector 3");
_Static_assert(offsetof(struct vector_table, svcall) == 4 * 11, "SVCall is vector 11");
_Static_assert(offsetof(struct vector_table, systick) == 4 * 15, "SysTick is vector 15");
_Static_assert(offsetof(struct vector_table, interrupts[TIMER0_IRQ]) == 4 * (16 + 8),
               "TIMER0's interrupt is vector 24");
_Static_assert(sizeof(struct vector_table) == 4 * (16 + nrf51_interrupts), "one entry a vector");

/* Interrupt n's handler: TIMER0's for TIMER0, which the example enables, and no other. */
#define INTERRUPT(n) ((n) == TIMER0_IRQ ? TIMER0_IRQHandler : unexpected_exception)
#define INTERRUPTS_FROM(n)                                                                         \
    INTERRUPT(n), INTERRUPT(n + 1), INTERRUPT(n + 2), INTERRUPT(n + 3), INTERRUPT(n + 4),          \
        INTERRUPT(n + 5), INTERRUPT(n + 6), INTERRUPT(n + 7)

__attribute__((section(".vectors"), used)) const struct vector_table vectors = {
    .initial_stack = __stack_top,
    .reset = reset_handler,
    .nmi = unexpected_exception,
    .hard_fault = unexpected_exception,
    .svcall = unexpected_exception,
    .pendsv = unexpected_exception,
    .systick = unexpected_exception,
    .interrupts = {INTERRUPTS_FROM(0), INTERRUPTS_FROM(8), INTERRUPTS_FROM(16),
                   INTERRUPTS_FROM(24)},
};

void reset_handler(void)
{
    const uint32_t* from = __data_load;
    uint32_t* to = __data_start;
    while (to < __data_end) {
        *to++ = *from++;
    }
    for (to = __bss_start; to < __bss_end; ++to) {
        *to = 0;
    }
    main();
    for (;;) {
    }
}

/* A fault or an interrupt the example never enables. A test build reports it with status 2; a
 * real board stops here, where a debugger finds it. */
void unexpected_exception(void)
{
    test_hook_fault();
    for (;;) {
    }
}
