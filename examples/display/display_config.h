/* SPDX-License-Identifier: MIT
 *
 * The display example's choices for its board, in one place: the LEDs' and the motor's pins, the
 * LEDs' polarity, the revolution rate and the pictures' sequence. A real globe changes these to its
 * own board and motor; display_layout.h derives the rest and refuses choices that cannot work. The
 * image carries these values in its display record, from which display_watch checks a run.
 */
#ifndef DISPLAY_CONFIG_H
#define DISPLAY_CONFIG_H

/* GPIO port 0 of the nRF51822 has pins P0.0 to P0.31. */
#define DISPLAY_PORT_PINS 32

/* The band's 16 LEDs on consecutive pins: row b (bit b of a column value, 0 at the top) on pin
 * DISPLAY_FIRST_LED_PIN + b. */
#define DISPLAY_FIRST_LED_PIN 0
/* 0: a row lights when its pin is high; 1: when it is low (an LED driver that sinks current). */
#define DISPLAY_LEDS_ACTIVE_LOW 0

/* The motor's level, 0 to 6, as a binary number on DISPLAY_MOTOR_PINS consecutive pins, its bit 0
 * on DISPLAY_FIRST_MOTOR_PIN; active high. */
#define DISPLAY_FIRST_MOTOR_PIN 16
#define DISPLAY_MOTOR_PINS 3

/* The band turns 25 times a second; the motor takes 4 steps of its pattern a revolution. */
#define DISPLAY_REVOLUTIONS_PER_SECOND 25
#define DISPLAY_MOTOR_STEPS_PER_REVOLUTION 4

/* The globe is shown for 75 revolutions (3 s at 25 a second), then the banner for 50, and so on. */
#define DISPLAY_GLOBE_REVOLUTIONS 75
#define DISPLAY_BANNER_REVOLUTIONS 50

/* TIMER0 counts at 16 MHz / 2^prescaler; a column slot must be a whole number of its ticks, at most
 * 65535 (its 16-bit mode). */
#define DISPLAY_TIMER_PRESCALER 0

#endif
