/* SPDX-License-Identifier: MIT
 *
 * The display example's choices: its rates and its pin map. A real globe changes these to its own
 * motor and board; the watcher that checks the example's outputs reads the same file.
 */
#ifndef DISPLAY_CONFIG_H
#define DISPLAY_CONFIG_H

/* The band turns 25 times a second. */
#define DISPLAY_REVOLUTIONS_PER_SECOND 25

/* Column slots in one revolution: one for each column of the picture shown. */
#define DISPLAY_GLOBE_SLOTS 200
#define DISPLAY_BANNER_SLOTS 100

/* The globe is shown for 3 seconds, then the banner for 2, and so on. */
#define DISPLAY_GLOBE_REVOLUTIONS 75
#define DISPLAY_BANNER_REVOLUTIONS 50

/* The motor takes 4 steps of its pattern a revolution, 100 a second. */
#define DISPLAY_MOTOR_STEPS_PER_REVOLUTION 4

/* TIMER0 counts at 16 MHz (prescaler 0). A column slot lasts this many ticks:
 * 16,000,000 / (25 * 200) = 3200 (200 us) for the globe, 6400 (400 us) for the banner. */
#define DISPLAY_TIMER_HZ 16000000
#define DISPLAY_COLUMN_TICKS(slots) (DISPLAY_TIMER_HZ / (DISPLAY_REVOLUTIONS_PER_SECOND * (slots)))

/* LED row b on P0.b (b = 0 to 15), lit = high; the motor level on P0.16 to P0.18, bit 0 on P0.16.
 */
#define DISPLAY_LED_PINS 16
#define DISPLAY_FIRST_MOTOR_PIN 16
#define DISPLAY_MOTOR_PINS 3

#endif
