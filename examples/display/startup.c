/* SPDX-License-Identifier: MIT
 *
 * Start-up code of the display example on the nRF51822: the vector table, the C run-time set-up
 * before main, and the fault handler. */
#include "semihosting.h"

#include <stdint.h>

/* From display.ld. */
extern const uint32_t __data_load[];
extern uint32_t __data_start[], __data_end[], __bss_start[], __bss_end[];
extern uint32_t __stack_top[];

int main(void);
void reset_handler(void);
void unexpected_exception(void);
void TIMER0_IRQHandler(void);

enum { exceptions = 16, nrf51_interrupts = 32, timer0_interrupt = 8, fault_status = 2 };

struct vector_table {
    uint32_t* initial_stack;
    void (*handlers[exceptions + nrf51_interrupts - 1])(void);
};

#define UNEXPECTED_4                                                                               \
    unexpected_exception, unexpected_exception, unexpected_exception, unexpected_exception
#define UNEXPECTED_8 UNEXPECTED_4, UNEXPECTED_4

/* Reset, then NMI, HardFault, the reserved entries, SVCall, PendSV and SysTick (15 in all), then
 * the interrupts: TIMER0 is the ninth, 8; every other one is unexpected. */
__attribute__((section(".vectors"), used)) const struct vector_table vectors = {
    __stack_top,
    {reset_handler, UNEXPECTED_8, UNEXPECTED_4, unexpected_exception, unexpected_exception,
     UNEXPECTED_8, TIMER0_IRQHandler, UNEXPECTED_8, UNEXPECTED_8, UNEXPECTED_4,
     unexpected_exception, unexpected_exception, unexpected_exception}};
_Static_assert(sizeof vectors == 4 * (exceptions + nrf51_interrupts), "one entry per vector");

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

/* A fault or an interrupt the example never enables. A build that ends its run reports it with
 * status 2; a real board stops here, where a debugger finds it. */
void unexpected_exception(void)
{
#if DISPLAY_RUN_REVOLUTIONS
    semihosting_exit(fault_status);
#else
    for (;;) {
    }
#endif
}

#if DISPLAY_RUN_REVOLUTIONS
/* SYS_EXIT_EXTENDED with ADP_Stopped_ApplicationExit: the status reaches the host. */
void semihosting_exit(int status)
{
    enum { sys_exit_extended = 0x20, adp_stopped_application_exit = 0x20026 };
    const uint32_t block[2] = {adp_stopped_application_exit, (uint32_t)status};
    register uint32_t operation __asm("r0") = sys_exit_extended;
    register const uint32_t* argument __asm("r1") = block;
    __asm volatile("bkpt 0xAB" : : "r"(operation), "r"(argument) : "memory");
    for (;;) {
    }
}
#endif
