/* SPDX-License-Identifier: MIT
 *
 * What follows from display_config.h: the pins' masks, the column periods in timer ticks, and the
 * checks that make a board's choices that cannot work fail to compile. Each refusal names the
 * setting, its value and what would work, and a refused setting stops the build with that one
 * error: the checks that depend on it are not made, and the values derived from it are kept
 * harmless for the rest of the compile.
 *
 * The settings refused, one home for the list (docs/firmware.md shows it word for word, which a
 * test checks):
 * refusals-begin
 * - `DISPLAY_PORT_PINS` outside 1 to 32
 * - `DISPLAY_FIRST_LED_PIN` below 0, or with the band's 16 LED pins past the port's last pin
 * - `DISPLAY_LEDS_ACTIVE_LOW` other than 0 or 1
 * - `DISPLAY_MOTOR_PINS` under 3 (the levels 0 to 6 take 3 bits)
 * - `DISPLAY_FIRST_MOTOR_PIN` below 0, with the motor pins past the port's last pin, or on LED pins
 * - `DISPLAY_MOTOR_STEPS_PER_REVOLUTION` that does not divide 100 and 200, the pictures' columns
 * - `DISPLAY_GLOBE_REVOLUTIONS`, `DISPLAY_BANNER_REVOLUTIONS` under 1
 * - `DISPLAY_TIMER_PRESCALER` outside 0 to 9, TIMER0's
 * - `DISPLAY_REVOLUTIONS_PER_SECOND` under 1, or one that TIMER0 cannot time at any prescaler
 *   (the refusal names the rates near it that work, and their prescalers)
 * - `DISPLAY_TIMER_PRESCALER` at which TIMER0 cannot time the rate (the refusal names the
 *   prescalers that work at that rate)
 *
 * TIMER0 times a rate at a prescaler when a globe slot, 16 MHz / 2^prescaler / (rate x 200), is
 * a whole number of ticks, at least 100 (the interrupt's time), and a banner slot, twice as long,
 * at most 65535 (its 16 bits).
 * refusals-end
 */
#ifndef DISPLAY_LAYOUT_H
#define DISPLAY_LAYOUT_H

#include "display_config.h"
#include "globe.h"

#include <stdint.h>

/* A setting's value as the refusals quote it, and a refusal: the setting, its value and why. */
#define DISPLAY_TEXT_OF(value) #value
#define DISPLAY_TEXT(setting) DISPLAY_TEXT_OF(setting)
#define DISPLAY_REFUSE(setting, why)                                                               \
    _Static_assert(0, #setting " is " DISPLAY_TEXT(setting) ": " why)

#define DISPLAY_LED_PINS 16 /* band_rows */
#define DISPLAY_TIMER_BASE_HZ 16000000u
/* The pictures' columns, a slot each, as the preprocessor's checks below need them. */
#define DISPLAY_GLOBE_SLOTS 200  /* globe_columns */
#define DISPLAY_BANNER_SLOTS 100 /* banner_columns */

_Static_assert(DISPLAY_LED_PINS == band_rows, "the band has one pin for each of its rows");
_Static_assert(DISPLAY_GLOBE_SLOTS == globe_columns && DISPLAY_BANNER_SLOTS == banner_columns,
               "a slot for each column of the module's pictures");

#if DISPLAY_PORT_PINS < 1 || DISPLAY_PORT_PINS > 32
DISPLAY_REFUSE(DISPLAY_PORT_PINS, "a port has 1 to 32 pins (the nRF51822's port 0 has 32)");
#elif DISPLAY_FIRST_LED_PIN < 0 || DISPLAY_FIRST_LED_PIN + DISPLAY_LED_PINS > DISPLAY_PORT_PINS
DISPLAY_REFUSE(DISPLAY_FIRST_LED_PIN,
               "the band of 16 LED pins does not fit the port's " DISPLAY_TEXT(
                   DISPLAY_PORT_PINS) " pins: the first LED pin plus 16 must not pass them");
#elif DISPLAY_MOTOR_PINS < 3
DISPLAY_REFUSE(DISPLAY_MOTOR_PINS, "the motor levels 0 to 6 take 3 pins (more are held low)");
#elif DISPLAY_FIRST_MOTOR_PIN < 0 ||                                                               \
    DISPLAY_FIRST_MOTOR_PIN + DISPLAY_MOTOR_PINS > DISPLAY_PORT_PINS
DISPLAY_REFUSE(
    DISPLAY_FIRST_MOTOR_PIN,
    "its " DISPLAY_TEXT(DISPLAY_MOTOR_PINS) " motor pins do not fit the port's " DISPLAY_TEXT(
        DISPLAY_PORT_PINS) " pins");
#elif DISPLAY_FIRST_MOTOR_PIN + DISPLAY_MOTOR_PINS > DISPLAY_FIRST_LED_PIN &&                      \
    DISPLAY_FIRST_LED_PIN + DISPLAY_LED_PINS > DISPLAY_FIRST_MOTOR_PIN
DISPLAY_REFUSE(DISPLAY_FIRST_MOTOR_PIN, "the motor pins overlap the LED pins, 16 from "
                                        "DISPLAY_FIRST_LED_PIN " DISPLAY_TEXT(
                                            DISPLAY_FIRST_LED_PIN) ": put them below or above");
#else
#define DISPLAY_PINS_WORK
#endif
/* The pins the firmware is built with: the settings when they work; when one is refused, pins that
 * work, so that its one refusal is the compile's only error. */
#ifdef DISPLAY_PINS_WORK
#define DISPLAY_LED_SHIFT DISPLAY_FIRST_LED_PIN
#define DISPLAY_MOTOR_SHIFT DISPLAY_FIRST_MOTOR_PIN
#define DISPLAY_MOTOR_WIDTH DISPLAY_MOTOR_PINS
#else
#define DISPLAY_LED_SHIFT 0
#define DISPLAY_MOTOR_SHIFT 16
#define DISPLAY_MOTOR_WIDTH 3
#endif
#if DISPLAY_LEDS_ACTIVE_LOW != 0 && DISPLAY_LEDS_ACTIVE_LOW != 1
DISPLAY_REFUSE(DISPLAY_LEDS_ACTIVE_LOW, "0 (a row lights when its pin is high) or 1 (when low)");
#endif
#if DISPLAY_MOTOR_STEPS_PER_REVOLUTION < 1 ||                                                      \
    DISPLAY_GLOBE_SLOTS % DISPLAY_MOTOR_STEPS_PER_REVOLUTION != 0 ||                               \
    DISPLAY_BANNER_SLOTS % DISPLAY_MOTOR_STEPS_PER_REVOLUTION != 0
DISPLAY_REFUSE(DISPLAY_MOTOR_STEPS_PER_REVOLUTION,
               "it must divide both pictures' columns, 200 and 100: 1, 2, 4, 5, 10, 20, 25, 50 or "
               "100 work");
#define DISPLAY_MOTOR_STEPS 4 /* refused: a value that works, for the rest of the compile */
#else
#define DISPLAY_MOTOR_STEPS DISPLAY_MOTOR_STEPS_PER_REVOLUTION
#endif
#if DISPLAY_GLOBE_REVOLUTIONS < 1
DISPLAY_REFUSE(DISPLAY_GLOBE_REVOLUTIONS, "the globe shows for at least 1 revolution");
#endif
#if DISPLAY_BANNER_REVOLUTIONS < 1
DISPLAY_REFUSE(DISPLAY_BANNER_REVOLUTIONS, "the banner shows for at least 1 revolution");
#endif

/* TIMER0 times a rate at a prescaler when a globe slot is a whole number of its ticks, at least
 * 100 of them (the interrupt's time), and a banner slot fits its 16 bits. */
#define DISPLAY_TICKS_AT(prescaler, rate, slots) ((16000000 >> (prescaler)) / ((rate) * (slots)))
#define DISPLAY_WORKS_AT(prescaler, rate)                                                          \
    ((16000000 >> (prescaler)) % ((rate)*DISPLAY_GLOBE_SLOTS) == 0 &&                              \
     DISPLAY_TICKS_AT(prescaler, rate, DISPLAY_GLOBE_SLOTS) >= 100 &&                              \
     DISPLAY_TICKS_AT(prescaler, rate, DISPLAY_BANNER_SLOTS) <= 0xFFFF)
#define DISPLAY_WORKS_AT_ANY(rate)                                                                 \
    (DISPLAY_WORKS_AT(0, rate) || DISPLAY_WORKS_AT(1, rate) || DISPLAY_WORKS_AT(2, rate) ||        \
     DISPLAY_WORKS_AT(3, rate) || DISPLAY_WORKS_AT(4, rate) || DISPLAY_WORKS_AT(5, rate) ||        \
     DISPLAY_WORKS_AT(6, rate) || DISPLAY_WORKS_AT(7, rate) || DISPLAY_WORKS_AT(8, rate) ||        \
     DISPLAY_WORKS_AT(9, rate))

/* The rate and prescaler the firmware is built with: the settings when they work; when one is
 * refused, values that work, so that its one refusal is the compile's only error. */
#define DISPLAY_RATE_WORKS 0
#if DISPLAY_TIMER_PRESCALER < 0 || DISPLAY_TIMER_PRESCALER > 9
DISPLAY_REFUSE(DISPLAY_TIMER_PRESCALER, "TIMER0 takes 0 to 9 (16 MHz / 2^prescaler)");
#elif DISPLAY_REVOLUTIONS_PER_SECOND < 1
DISPLAY_REFUSE(DISPLAY_REVOLUTIONS_PER_SECOND, "the band turns at least once a second; the "
                                               "slowest rate that works is 1 (prescaler 2 to 7)");
#elif !DISPLAY_WORKS_AT_ANY(DISPLAY_REVOLUTIONS_PER_SECOND)
/* The rates TIMER0 times at some prescaler, from 1 to 800, and their prescalers: the divisors of
 * 80000 (16 MHz / 200 slots), each between two of them naming both (a test recomputes the list). */
/* rates-begin */
#if DISPLAY_REVOLUTIONS_PER_SECOND < 2
#define DISPLAY_RATES_NEAR "1 (prescaler 2 to 7) and 2 (prescaler 1 to 6)"
#elif DISPLAY_REVOLUTIONS_PER_SECOND < 4
#define DISPLAY_RATES_NEAR "2 (prescaler 1 to 6) and 4 (prescaler 0 to 5)"
#elif DISPLAY_REVOLUTIONS_PER_SECOND < 5
#define DISPLAY_RATES_NEAR "4 (prescaler 0 to 5) and 5 (prescaler 0 to 7)"
#elif DISPLAY_REVOLUTIONS_PER_SECOND < 8
#define DISPLAY_RATES_NEAR "5 (prescaler 0 to 7) and 8 (prescaler 0 to 4)"
#elif DISPLAY_REVOLUTIONS_PER_SECOND < 10
#define DISPLAY_RATES_NEAR "8 (prescaler 0 to 4) and 10 (prescaler 0 to 6)"
#elif DISPLAY_REVOLUTIONS_PER_SECOND < 16
#define DISPLAY_RATES_NEAR "10 (prescaler 0 to 6) and 16 (prescaler 0 to 3)"
#elif DISPLAY_REVOLUTIONS_PER_SECOND < 20
#define DISPLAY_RATES_NEAR "16 (prescaler 0 to 3) and 20 (prescaler 0 to 5)"
#elif DISPLAY_REVOLUTIONS_PER_SECOND < 25
#define DISPLAY_RATES_NEAR "20 (prescaler 0 to 5) and 25 (prescaler 0 to 5)"
#elif DISPLAY_REVOLUTIONS_PER_SECOND < 32
#define DISPLAY_RATES_NEAR "25 (prescaler 0 to 5) and 32 (prescaler 0 to 2)"
#elif DISPLAY_REVOLUTIONS_PER_SECOND < 40
#define DISPLAY_RATES_NEAR "32 (prescaler 0 to 2) and 40 (prescaler 0 to 4)"
#elif DISPLAY_REVOLUTIONS_PER_SECOND < 50
#define DISPLAY_RATES_NEAR "40 (prescaler 0 to 4) and 50 (prescaler 0 to 4)"
#elif DISPLAY_REVOLUTIONS_PER_SECOND < 64
#define DISPLAY_RATES_NEAR "50 (prescaler 0 to 4) and 64 (prescaler 0 to 1)"
#elif DISPLAY_REVOLUTIONS_PER_SECOND < 80
#define DISPLAY_RATES_NEAR "64 (prescaler 0 to 1) and 80 (prescaler 0 to 3)"
#elif DISPLAY_REVOLUTIONS_PER_SECOND < 100
#define DISPLAY_RATES_NEAR "80 (prescaler 0 to 3) and 100 (prescaler 0 to 3)"
#elif DISPLAY_REVOLUTIONS_PER_SECOND < 125
#define DISPLAY_RATES_NEAR "100 (prescaler 0 to 3) and 125 (prescaler 0 to 2)"
#elif DISPLAY_REVOLUTIONS_PER_SECOND < 128
#define DISPLAY_RATES_NEAR "125 (prescaler 0 to 2) and 128 (prescaler 0)"
#elif DISPLAY_REVOLUTIONS_PER_SECOND < 160
#define DISPLAY_RATES_NEAR "128 (prescaler 0) and 160 (prescaler 0 to 2)"
#elif DISPLAY_REVOLUTIONS_PER_SECOND < 200
#define DISPLAY_RATES_NEAR "160 (prescaler 0 to 2) and 200 (prescaler 0 to 2)"
#elif DISPLAY_REVOLUTIONS_PER_SECOND < 250
#define DISPLAY_RATES_NEAR "200 (prescaler 0 to 2) and 250 (prescaler 0 to 1)"
#elif DISPLAY_REVOLUTIONS_PER_SECOND < 320
#define DISPLAY_RATES_NEAR "250 (prescaler 0 to 1) and 320 (prescaler 0 to 1)"
#elif DISPLAY_REVOLUTIONS_PER_SECOND < 400
#define DISPLAY_RATES_NEAR "320 (prescaler 0 to 1) and 400 (prescaler 0 to 1)"
#elif DISPLAY_REVOLUTIONS_PER_SECOND < 500
#define DISPLAY_RATES_NEAR "400 (prescaler 0 to 1) and 500 (prescaler 0)"
#elif DISPLAY_REVOLUTIONS_PER_SECOND < 625
#define DISPLAY_RATES_NEAR "500 (prescaler 0) and 625 (prescaler 0)"
#elif DISPLAY_REVOLUTIONS_PER_SECOND < 640
#define DISPLAY_RATES_NEAR "625 (prescaler 0) and 640 (prescaler 0)"
#elif DISPLAY_REVOLUTIONS_PER_SECOND < 800
#define DISPLAY_RATES_NEAR "640 (prescaler 0) and 800 (prescaler 0)"
#else
#define DISPLAY_RATES_NEAR "800 (prescaler 0), the fastest"
#endif
/* rates-end */
DISPLAY_REFUSE(
    DISPLAY_REVOLUTIONS_PER_SECOND,
    "TIMER0 cannot time its column slots at any "
    "prescaler (a globe slot, 16 MHz / 2^prescaler / (rate x 200), must be a whole number "
    "of ticks, at least 100, and a banner slot at most 65535); rates near it that "
    "work: " DISPLAY_RATES_NEAR);
#elif !DISPLAY_WORKS_AT(DISPLAY_TIMER_PRESCALER, DISPLAY_REVOLUTIONS_PER_SECOND)
/* The prescalers that work at this rate: a range, from the first to the last. */
#if DISPLAY_WORKS_AT(0, DISPLAY_REVOLUTIONS_PER_SECOND)
#define DISPLAY_FIRST_PRESCALER "0"
#elif DISPLAY_WORKS_AT(1, DISPLAY_REVOLUTIONS_PER_SECOND)
#define DISPLAY_FIRST_PRESCALER "1"
#elif DISPLAY_WORKS_AT(2, DISPLAY_REVOLUTIONS_PER_SECOND)
#define DISPLAY_FIRST_PRESCALER "2"
#else
#define DISPLAY_FIRST_PRESCALER "3"
#endif
#if DISPLAY_WORKS_AT(9, DISPLAY_REVOLUTIONS_PER_SECOND)
#define DISPLAY_LAST_PRESCALER "9"
#elif DISPLAY_WORKS_AT(8, DISPLAY_REVOLUTIONS_PER_SECOND)
#define DISPLAY_LAST_PRESCALER "8"
#elif DISPLAY_WORKS_AT(7, DISPLAY_REVOLUTIONS_PER_SECOND)
#define DISPLAY_LAST_PRESCALER "7"
#elif DISPLAY_WORKS_AT(6, DISPLAY_REVOLUTIONS_PER_SECOND)
#define DISPLAY_LAST_PRESCALER "6"
#elif DISPLAY_WORKS_AT(5, DISPLAY_REVOLUTIONS_PER_SECOND)
#define DISPLAY_LAST_PRESCALER "5"
#elif DISPLAY_WORKS_AT(4, DISPLAY_REVOLUTIONS_PER_SECOND)
#define DISPLAY_LAST_PRESCALER "4"
#elif DISPLAY_WORKS_AT(3, DISPLAY_REVOLUTIONS_PER_SECOND)
#define DISPLAY_LAST_PRESCALER "3"
#elif DISPLAY_WORKS_AT(2, DISPLAY_REVOLUTIONS_PER_SECOND)
#define DISPLAY_LAST_PRESCALER "2"
#elif DISPLAY_WORKS_AT(1, DISPLAY_REVOLUTIONS_PER_SECOND)
#define DISPLAY_LAST_PRESCALER "1"
#else
#define DISPLAY_LAST_PRESCALER "0"
#endif
#if (16000000 >> DISPLAY_TIMER_PRESCALER) % (DISPLAY_REVOLUTIONS_PER_SECOND * DISPLAY_GLOBE_SLOTS)
#define DISPLAY_PRESCALER_FAULT "a globe slot is not a whole number of TIMER0's ticks"
#elif DISPLAY_TICKS_AT(DISPLAY_TIMER_PRESCALER, DISPLAY_REVOLUTIONS_PER_SECOND,                    \
                       DISPLAY_GLOBE_SLOTS) < 100
#define DISPLAY_PRESCALER_FAULT "a globe slot of under 100 ticks leaves the interrupt no time"
#else
#define DISPLAY_PRESCALER_FAULT "a banner slot takes more than TIMER0's 16 bits"
#endif
DISPLAY_REFUSE(DISPLAY_TIMER_PRESCALER,
               "with DISPLAY_REVOLUTIONS_PER_SECOND " DISPLAY_TEXT(
                   DISPLAY_REVOLUTIONS_PER_SECOND) ", " DISPLAY_PRESCALER_FAULT
                                                   "; prescalers " DISPLAY_FIRST_PRESCALER
                                                   " to " DISPLAY_LAST_PRESCALER
                                                   " work at that rate");
#else
#undef DISPLAY_RATE_WORKS
#define DISPLAY_RATE_WORKS 1
#endif

#if DISPLAY_RATE_WORKS
#define DISPLAY_RATE DISPLAY_REVOLUTIONS_PER_SECOND
#define DISPLAY_PRESCALER DISPLAY_TIMER_PRESCALER
#else
#define DISPLAY_RATE 25
#define DISPLAY_PRESCALER 0
#endif
#define DISPLAY_TIMER_HZ (DISPLAY_TIMER_BASE_HZ >> DISPLAY_PRESCALER)

/* A column slot lasts 1 / (revolutions a second x slots a revolution): in timer ticks, the timer's
 * frequency divided by that product. */
#define DISPLAY_SLOTS_PER_SECOND(slots) ((uint32_t)DISPLAY_RATE * (slots))
#define DISPLAY_COLUMN_TICKS(slots) (DISPLAY_TIMER_HZ / DISPLAY_SLOTS_PER_SECOND(slots))

#define DISPLAY_LED_MASK (((1u << DISPLAY_LED_PINS) - 1u) << DISPLAY_LED_SHIFT)
#define DISPLAY_MOTOR_MASK (((1u << DISPLAY_MOTOR_WIDTH) - 1u) << DISPLAY_MOTOR_SHIFT)
/* What makes every LED of the band dark, XORed into each column's value on the pins. */
#define DISPLAY_LEDS_DARK (DISPLAY_LEDS_ACTIVE_LOW ? DISPLAY_LED_MASK : 0u)

#endif
