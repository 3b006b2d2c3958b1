/* SPDX-License-Identifier: MIT
 *
 * The display record: the firmware's configuration as 32-bit little-endian words in the image's
 * section ".display_config", which takes no flash. display_watch reads it from the image it is
 * given, so that it checks any board's build without being rebuilt. A new word goes at the end,
 * with a new version.
 */
#ifndef DISPLAY_RECORD_H
#define DISPLAY_RECORD_H

/* NOLINTBEGIN(cppcoreguidelines-macro-usage): the C firmware's section attribute takes a literal */
#define DISPLAY_RECORD_SECTION ".display_config"
#define DISPLAY_RECORD_MAGIC 0x44424c47u /* "GLBD" in the image's bytes */
#define DISPLAY_RECORD_VERSION 1u
/* NOLINTEND(cppcoreguidelines-macro-usage) */

enum display_record_word {
    display_record_magic,
    display_record_version,
    display_record_port_pins,
    display_record_first_led_pin,
    display_record_leds_active_low,
    display_record_first_motor_pin,
    display_record_motor_pins,
    display_record_revolutions_per_second,
    display_record_motor_steps_per_revolution,
    display_record_globe_revolutions,
    display_record_banner_revolutions,
    display_record_timer_prescaler,
    display_record_words
};

#endif
