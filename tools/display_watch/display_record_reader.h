// SPDX-License-Identifier: MIT
//
// Reads a display firmware's configuration from its image: the display record that the example's
// display_record.c puts in the ELF section ".display_config" (display_record.h gives its words).
#ifndef DISPLAY_RECORD_READER_H
#define DISPLAY_RECORD_READER_H

#include "problem.h"

#include <string>

struct DisplayConfig {
    int port_pins = 0;
    int first_led_pin = 0;
    bool leds_active_low = false;
    int first_motor_pin = 0;
    int motor_pins = 0;
    int revolutions_per_second = 0;
    int motor_steps_per_revolution = 0;
    int globe_revolutions = 0;
    int banner_revolutions = 0;
    int timer_prescaler = 0;
};

// Reads the record of the 32-bit little-endian ELF image `file` (its sections found through
// <elf.h>'s records), or says why it cannot: no such image, no record, a record of another
// version, or values no firmware can have.
Result<DisplayConfig> read_display_record(const std::string& file);

#endif
