/* SPDX-License-Identifier: MIT
 *
 * The display example's choices: its rates and its pin map. A real globe changes these to its own
 * motor and board; the watcher that checks the example's outputs reads the same file.
 */
#ifndef DISPLAY_CONFIG_H
#define DISPLAY_CONFIG_H

enum {
    /* The band turns 25 times a second. */
    display_revolutions_per_second = 25,

    /* Column slots in one revolution: one for each column of the picture shown. */
    display_globe_slots = 200,
    display_banner_slots = 100,

    /* The globe is shown for 3 seconds, then the banner for 2, and so on. */
    display_globe_revolutions = 75,
    display_banner_revolutions = 50,

    /* The motor takes 4 steps of its pattern a revolution, 100 a second. */
    display_motor_steps_per_revolution = 4,

    /* TIMER0 counts at 16 MHz (prescaler 0), and a column slot lasts 16 MHz / (revolutions a
     * second x slots a revolution): 3200 ticks (200 us) for the globe, 6400 (400 us) for the
     * banner. */
    display_timer_hz = 16000000,
    display_globe_column_ticks =
        display_timer_hz / (display_revolutions_per_second * display_globe_slots),
    display_banner_column_ticks =
        display_timer_hz / (display_revolutions_per_second * display_banner_slots),

    /* LED row b on P0.b (b = 0 to 15), lit = high; the motor's level on P0.16 to P0.18, its bit 0
     * on P0.16. */
    display_led_pins = 16,
    display_first_motor_pin = 16,
    display_motor_pins = 3
};

#endif
