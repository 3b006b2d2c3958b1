/* SPDX-License-Identifier: MIT */
/* Start-up code of the test programs on the emulated Cortex-M0: the vector table, the C run-time
 * set-up before main, the exit with main's result, and the heap's limit.
 *
 * The program's standard streams and its exit status reach the host through semihosting (newlib's
 * librdimon): exit() ends QEMU with the program's status. A fault or any interrupt, none of which a
 * test program enables, ends the run with status 2, so that a broken program fails at once instead
 * of hanging in a handler. */
#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

/* From memory.ld. */
extern const uint32_t __data_load[];
extern uint32_t __data_start[], __data_end[], __bss_start[], __bss_end[];
extern char __heap_start[], __heap_end[];
extern uint32_t __stack_top[];
extern void (*const __init_array_start[])(void);
extern void (*const __init_array_end[])(void);

/* librdimon: opens stdin, stdout and stderr on the host's. */
extern void initialise_monitor_handles(void);

int main(void);
void reset_handler(void);
void unexpected_exception(void);
void* _sbrk(ptrdiff_t increment);

enum { exceptions = 16, nrf51_interrupts = 32, fault_status = 2 };

struct vector_table {
    uint32_t* initial_stack;
    void (*handlers[exceptions + nrf51_interrupts - 1])(void);
};

#define UNEXPECTED_4                                                                               \
    unexpected_exception, unexpected_exception, unexpected_exception, unexpected_exception
#define UNEXPECTED_16 UNEXPECTED_4, UNEXPECTED_4, UNEXPECTED_4, UNEXPECTED_4

/* Reset, then NMI, HardFault, the reserved entries, SVCall, PendSV, SysTick and every interrupt. */
__attribute__((section(".vectors"), used)) const struct vector_table vectors = {
    __stack_top,
    {reset_handler, UNEXPECTED_4, UNEXPECTED_4, UNEXPECTED_4, unexpected_exception,
     unexpected_exception, UNEXPECTED_16, UNEXPECTED_16}};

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
    initialise_monitor_handles();
    for (void (*const* init)(void) = __init_array_start; init < __init_array_end; ++init) {
        (*init)();
    }
    exit(main());
}

void unexpected_exception(void)
{
    static const char message[] = "test program stopped by a fault or an unexpected interrupt\n";
    write(STDERR_FILENO, message, sizeof message - 1);
    _exit(fault_status);
}

/* The heap grows from the end of the static data up to the stack's reserved space, never into it.
 */
void* _sbrk(ptrdiff_t increment)
{
    static char* top = __heap_start;
    if (increment > __heap_end - top || increment < __heap_start - top) {
        errno = ENOMEM;
        return (void*)-1;
    }
    char* const old_top = top;
    top += increment;
    return old_top;
}
