/* SPDX-License-Identifier: MIT
 *
 * The image's display record (display_record.h), from display_config.h. */
#include "display_record.h"
#include "display_layout.h"

#include <stdint.h>

/* Each designated initializer places its setting by the enum's index, not by its position in this
   list: the first motor pin, 16, is word 5, at byte 20. An enum word without an initializer here
   would read as 0 with no error. `used` keeps the array although no C code refers to it. */
__attribute__((section(DISPLAY_RECORD_SECTION), used))
const uint32_t display_record[display_record_words] = {
    [display_record_magic] = DISPLAY_RECORD_MAGIC,
    [display_record_version] = DISPLAY_RECORD_VERSION,
    [display_record_port_pins] = DISPLAY_PORT_PINS,
    [display_record_first_led_pin] = DISPLAY_FIRST_LED_PIN,
    [display_record_leds_active_low] = DISPLAY_LEDS_ACTIVE_LOW,
    [display_record_first_motor_pin] = DISPLAY_FIRST_MOTOR_PIN,
    [display_record_motor_pins] = DISPLAY_MOTOR_PINS,
    [display_record_revolutions_per_second] = DISPLAY_REVOLUTIONS_PER_SECOND,
    [display_record_motor_steps_per_revolution] = DISPLAY_MOTOR_STEPS_PER_REVOLUTION,
    [display_record_globe_revolutions] = DISPLAY_GLOBE_REVOLUTIONS,
    [display_record_banner_revolutions] = DISPLAY_BANNER_REVOLUTIONS,
    [display_record_timer_prescaler] = DISPLAY_TIMER_PRESCALER,
};
