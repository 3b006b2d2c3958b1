/* SPDX-License-Identifier: MIT
 *
 * The display example: shows the globe picture and the banner on the spinning band of 16 LEDs and
 * steps the motor, from the globe module's lookups alone, on an nRF51822.
 *
 * TIMER0's compare interrupt starts each column slot; the core sleeps between slots. Each slot
 * writes its column's LEDs and the motor level to the port in one store, so all the pins change
 * together, as early in the slot as it can: everything else the slot does (the motor's next
 * level, the revolution's end, the switch of picture) comes after the store, and only in the few
 * slots where it falls. See display_config.h for the board's pins and rates.
 */
#include "display_layout.h"
#include "globe.h"
#include "nrf51.h"
#include "test_hooks.h"

#include <stdint.h>

typedef int column_lookup(int column);

/* The display's state, in one struct so that the interrupt reaches all of it from one base
 * register. Written by the interrupt alone, once main has started the timer. */
struct display {
    column_lookup* picture;        /* led_globe or led_write */
    uint32_t column;               /* the column the next slot shows */
    uint32_t next_event;           /* the next column at which more than the store is to be done */
    uint32_t motor_pins;           /* the motor's level on its pins, for the next store */
    uint32_t slots;                /* slots in this revolution: the picture's columns */
    uint32_t slots_per_motor_step; /* of this picture */
    uint32_t motor_step;           /* the step of the motor's pattern after motor_pins', 0 to 15 */
    uint32_t revolutions_left;     /* of this picture, this one included */
    uint32_t period_to_set;        /* timer ticks of the new picture's slots, or 0 */
};

static struct display display;

void TIMER0_IRQHandler(void);
static void next_event(struct display* d);

static uint32_t motor_pins_of(uint32_t step)
{
    return ((uint32_t)motor((int)step) << DISPLAY_MOTOR_SHIFT) & DISPLAY_MOTOR_MASK;
}

void TIMER0_IRQHandler(void)
{
    struct display* const d = &display;
    TIMER0_EVENTS_COMPARE0 = 0;

    /* led_globe's sums take 17 bits at columns 119 and 120; the band shows bits 0 to 15. */
    const uint32_t leds = (uint32_t)d->picture((int)d->column) & 0xFFFFu;
    GPIO_OUT = ((leds << DISPLAY_LED_SHIFT) ^ DISPLAY_LEDS_DARK) | d->motor_pins;

    if (++d->column == d->next_event) {
        next_event(d);
    }
}

/* Shows the next picture from the next revolution on: its lookup and slots now, its column period
 * in its first slot, when the timer counts that slot. */
static void switch_picture(struct display* d)
{
    const int banner_next = d->picture == led_globe;
    d->picture = banner_next ? led_write : led_globe;
    d->slots = banner_next ? banner_columns : globe_columns;
    d->slots_per_motor_step =
        banner_next ? banner_columns / DISPLAY_MOTOR_STEPS : globe_columns / DISPLAY_MOTOR_STEPS;
    d->revolutions_left = banner_next ? DISPLAY_BANNER_REVOLUTIONS : DISPLAY_GLOBE_REVOLUTIONS;
    d->period_to_set =
        banner_next ? DISPLAY_COLUMN_TICKS(banner_columns) : DISPLAY_COLUMN_TICKS(globe_columns);
}

/* The column just reached is the revolution's end, a motor step, or the slot after a switch of
 * picture: done after the slot's store, and before the next slot's. */
static __attribute__((noinline)) void next_event(struct display* d)
{
    if (d->period_to_set != 0) {
        /* Slot 0 of the new picture is being counted: its period. */
        TIMER0_CC0 = d->period_to_set;
        d->period_to_set = 0;
        if (d->slots_per_motor_step > 1) { /* column 1 is no motor step */
            d->next_event = d->slots_per_motor_step;
            return;
        }
    }
    if (d->column == d->slots) {
        d->column = 0;
        test_hook_revolution_shown();
        if (--d->revolutions_left == 0) {
            switch_picture(d);
        }
    }
    /* A motor step every slots_per_motor_step columns, from column 0. The pattern repeats every
     * motor_steps steps, so the step stays small. */
    d->motor_pins = motor_pins_of(d->motor_step);
    d->motor_step = d->motor_step + 1 == motor_steps ? 0 : d->motor_step + 1;
    /* After a switch of picture, the next slot sets the new period; d->slots is the new one's. */
    d->next_event = d->period_to_set != 0 ? 1 : d->column + d->slots_per_motor_step;
}

int main(void)
{
    display.picture = led_globe;
    display.slots = globe_columns;
    display.slots_per_motor_step = globe_columns / DISPLAY_MOTOR_STEPS;
    display.revolutions_left = DISPLAY_GLOBE_REVOLUTIONS;
    display.motor_pins = motor_pins_of(0);
    display.motor_step = 1;
    display.next_event = display.slots_per_motor_step;

#if DISPLAY_LEDS_ACTIVE_LOW
    GPIO_OUT = DISPLAY_LEDS_DARK; /* dark LEDs until the first slot */
#endif
    GPIO_DIRSET = DISPLAY_LED_MASK | DISPLAY_MOTOR_MASK;

    TIMER0_MODE = TIMER_MODE_TIMER;
    TIMER0_BITMODE = TIMER_BITMODE_16;
    TIMER0_PRESCALER = DISPLAY_PRESCALER;
    TIMER0_CC0 = DISPLAY_COLUMN_TICKS(globe_columns);
    TIMER0_SHORTS = TIMER_SHORTS_COMPARE0_CLEAR; /* every compare starts the next slot */
    TIMER0_INTENSET = TIMER_INTEN_COMPARE0;
    /* The state above is plain memory, which the compiler may otherwise move past the volatile
     * stores below: the interrupt must find it written before it can first run. */
    __asm volatile("" ::: "memory");
    NVIC_ISER = 1u << TIMER0_IRQ;
    TIMER0_TASKS_CLEAR = 1;
    TIMER0_TASKS_START = 1;

    for (;;) {
        __asm volatile("wfi");
        test_hook_woken();
    }
}
