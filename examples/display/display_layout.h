/* SPDX-License-Identifier: MIT
 *
 * What follows from display_config.h: the pins' masks, the column periods in timer ticks, and the
 * checks that make a board's choices that cannot work fail to compile, each with its reason.
 */
#ifndef DISPLAY_LAYOUT_H
#define DISPLAY_LAYOUT_H

#include "display_config.h"
#include "globe.h"

#include <stdint.h>

#define DISPLAY_LED_PINS 16 /* band_rows */
#define DISPLAY_TIMER_BASE_HZ 16000000u
#define DISPLAY_TIMER_HZ (DISPLAY_TIMER_BASE_HZ >> DISPLAY_TIMER_PRESCALER)

/* A column slot lasts 1 / (revolutions a second x slots a revolution): in timer ticks, the timer's
 * frequency divided by that product. */
#define DISPLAY_SLOTS_PER_SECOND(slots) ((uint32_t)DISPLAY_REVOLUTIONS_PER_SECOND * (slots))
#define DISPLAY_COLUMN_TICKS(slots) (DISPLAY_TIMER_HZ / DISPLAY_SLOTS_PER_SECOND(slots))

_Static_assert(DISPLAY_LED_PINS == band_rows, "the band has one pin for each of its rows");
_Static_assert(DISPLAY_PORT_PINS >= 1 && DISPLAY_PORT_PINS <= 32,
               "DISPLAY_PORT_PINS: a port has 1 to 32 pins");
_Static_assert(DISPLAY_FIRST_LED_PIN >= 0 &&
                   DISPLAY_FIRST_LED_PIN + DISPLAY_LED_PINS <= DISPLAY_PORT_PINS,
               "DISPLAY_FIRST_LED_PIN: the band of 16 LED pins does not fit the port");
_Static_assert(DISPLAY_MOTOR_PINS >= 3, "DISPLAY_MOTOR_PINS: the motor levels 0 to 6 take 3 pins");
_Static_assert(DISPLAY_FIRST_MOTOR_PIN >= 0 &&
                   DISPLAY_FIRST_MOTOR_PIN + DISPLAY_MOTOR_PINS <= DISPLAY_PORT_PINS,
               "DISPLAY_FIRST_MOTOR_PIN: the motor pins do not fit the port");
_Static_assert(DISPLAY_FIRST_MOTOR_PIN + DISPLAY_MOTOR_PINS <= DISPLAY_FIRST_LED_PIN ||
                   DISPLAY_FIRST_LED_PIN + DISPLAY_LED_PINS <= DISPLAY_FIRST_MOTOR_PIN,
               "DISPLAY_FIRST_MOTOR_PIN: the motor pins overlap the LED pins");
_Static_assert(DISPLAY_LEDS_ACTIVE_LOW == 0 || DISPLAY_LEDS_ACTIVE_LOW == 1,
               "DISPLAY_LEDS_ACTIVE_LOW is 0 or 1");
_Static_assert(DISPLAY_REVOLUTIONS_PER_SECOND >= 1, "DISPLAY_REVOLUTIONS_PER_SECOND: at least 1");
_Static_assert(DISPLAY_GLOBE_REVOLUTIONS >= 1 && DISPLAY_BANNER_REVOLUTIONS >= 1,
               "DISPLAY_GLOBE_REVOLUTIONS, DISPLAY_BANNER_REVOLUTIONS: each picture at least once");
_Static_assert(DISPLAY_MOTOR_STEPS_PER_REVOLUTION >= 1 &&
                   globe_columns % DISPLAY_MOTOR_STEPS_PER_REVOLUTION == 0 &&
                   banner_columns % DISPLAY_MOTOR_STEPS_PER_REVOLUTION == 0,
               "DISPLAY_MOTOR_STEPS_PER_REVOLUTION must divide both pictures' columns");
_Static_assert(DISPLAY_TIMER_PRESCALER >= 0 && DISPLAY_TIMER_PRESCALER <= 9,
               "DISPLAY_TIMER_PRESCALER: TIMER0 takes 0 to 9");
_Static_assert(
    DISPLAY_TIMER_HZ % DISPLAY_SLOTS_PER_SECOND(globe_columns) == 0 &&
        DISPLAY_TIMER_HZ % DISPLAY_SLOTS_PER_SECOND(banner_columns) == 0,
    "DISPLAY_REVOLUTIONS_PER_SECOND: a column slot is not a whole number of timer ticks");
_Static_assert(DISPLAY_COLUMN_TICKS(globe_columns) <= 0xFFFF &&
                   DISPLAY_COLUMN_TICKS(banner_columns) <= 0xFFFF,
               "a column slot takes more than TIMER0's 16 bits: raise DISPLAY_TIMER_PRESCALER");
_Static_assert(DISPLAY_COLUMN_TICKS(globe_columns) >= 100,
               "a column slot of under 100 timer ticks leaves the interrupt no time: lower "
               "DISPLAY_TIMER_PRESCALER or the rate");

#define DISPLAY_LED_MASK (((1u << DISPLAY_LED_PINS) - 1u) << DISPLAY_FIRST_LED_PIN)
#define DISPLAY_MOTOR_MASK (((1u << DISPLAY_MOTOR_PINS) - 1u) << DISPLAY_FIRST_MOTOR_PIN)
/* What makes every LED of the band dark, XORed into each column's value on the pins. */
#define DISPLAY_LEDS_DARK (DISPLAY_LEDS_ACTIVE_LOW ? DISPLAY_LED_MASK : 0u)

#endif
