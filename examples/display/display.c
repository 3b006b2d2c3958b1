/* SPDX-License-Identifier: MIT
 *
 * The display example: shows the globe picture and the banner on the spinning band of 16 LEDs and
 * steps the motor, from the globe module's lookups alone, on an nRF51822.
 *
 * TIMER0's compare interrupt starts each column slot; the core sleeps between slots. Each slot
 * writes its column value and the motor level to the port in one store, so all the pins change
 * together. See display_config.h for the rates and the pin map.
 */
#include "display_config.h"
#include "globe.h"
#include "nrf51.h"
#include "semihosting.h"

#include <stdint.h>

/* The build can end the run after this many revolutions, with status 0 (DISPLAY_RUN_REVOLUTIONS);
 * 0 runs for ever. */
#ifndef DISPLAY_RUN_REVOLUTIONS
#define DISPLAY_RUN_REVOLUTIONS 0
#endif

#define LED_MASK ((1u << display_led_pins) - 1u)
#define MOTOR_MASK (((1u << display_motor_pins) - 1u) << display_first_motor_pin)

void TIMER0_IRQHandler(void);

/* Where the display is: written by the interrupt alone, but for `finished`, which main reads. */
static unsigned column;                      /* the column the next slot shows */
static unsigned slots = display_globe_slots; /* slots in this revolution: the picture's columns */
static unsigned revolutions_left = display_globe_revolutions; /* of this picture */
static int showing_banner;
static unsigned slots_to_motor_step; /* 0: the motor steps in the next slot */
static int motor_step;
static uint32_t motor_pins;
#if DISPLAY_RUN_REVOLUTIONS
static unsigned long revolutions_shown;
static volatile int finished;
#endif

void TIMER0_IRQHandler(void)
{
    TIMER0_EVENTS_COMPARE0 = 0;

    if (column == 0) {
        /* The picture's column period, set in the first slot of each revolution while the timer
         * counts that slot. */
        TIMER0_CC0 = showing_banner ? display_banner_column_ticks : display_globe_column_ticks;
    }
    if (slots_to_motor_step == 0) {
        motor_pins = ((uint32_t)motor(motor_step) << display_first_motor_pin) & MOTOR_MASK;
        /* The pattern repeats every motor_steps steps, so the step stays small. */
        motor_step = motor_step + 1 == motor_steps ? 0 : motor_step + 1;
        slots_to_motor_step = slots / display_motor_steps_per_revolution;
    }
    --slots_to_motor_step;

    /* led_globe's sums take 17 bits at columns 119 and 120; the band shows bits 0 to 15. */
    const int leds = showing_banner ? led_write((int)column) : led_globe((int)column);
    GPIO_OUT = ((uint32_t)leds & LED_MASK) | motor_pins;

    if (++column < slots) {
        return;
    }
    column = 0;
    if (--revolutions_left == 0) {
        showing_banner = !showing_banner;
        slots = showing_banner ? display_banner_slots : display_globe_slots;
        revolutions_left = showing_banner ? display_banner_revolutions : display_globe_revolutions;
        slots_to_motor_step = 0;
    }
#if DISPLAY_RUN_REVOLUTIONS
    if (++revolutions_shown == DISPLAY_RUN_REVOLUTIONS) {
        finished = 1;
    }
#endif
}

int main(void)
{
    GPIO_DIRSET = LED_MASK | MOTOR_MASK;

    TIMER0_MODE = TIMER_MODE_TIMER;
    TIMER0_BITMODE = TIMER_BITMODE_16;
    TIMER0_PRESCALER = 0; /* 16 MHz */
    TIMER0_CC0 = display_globe_column_ticks;
    TIMER0_SHORTS = TIMER_SHORTS_COMPARE0_CLEAR; /* every compare starts the next slot */
    TIMER0_INTENSET = TIMER_INTEN_COMPARE0;
    NVIC_ISER = 1u << TIMER0_IRQ;
    TIMER0_TASKS_CLEAR = 1;
    TIMER0_TASKS_START = 1;

    for (;;) {
        __asm volatile("wfi");
#if DISPLAY_RUN_REVOLUTIONS
        if (finished) {
            semihosting_exit(0);
        }
#endif
    }
}
