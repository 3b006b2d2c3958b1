// SPDX-License-Identifier: MIT
//
// libFuzzer harness for display_watch's record reader: any bytes, read as a firmware image, give a
// configuration a display can have, or a reason; never a read outside the file, whatever its
// headers say.

#include "display_record_reader.h"

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The reader takes a file's name: the input is written to a file of this process's own.
    static const std::string image = "/tmp/globe_record_fuzz_" + std::to_string(getpid()) + ".elf";
    std::FILE* out = std::fopen(image.c_str(), "wb");
    if (out == nullptr) {
        return 0;
    }
    const bool written = std::fwrite(data, 1, size, out) == size;
    if (std::fclose(out) != 0 || !written) {
        return 0;
    }
    const Result<DisplayConfig> read = read_display_record(image);
    if (read.ok()) {
        const DisplayConfig& config = read.value();
        // What a firmware can drive: a band of 16 LED pins and the motor's pins inside the port.
        check(config.port_pins > 0 && config.port_pins <= 32);
        check(config.first_led_pin >= 0 && config.first_led_pin + 16 <= config.port_pins);
        check(config.first_motor_pin >= 0 &&
              config.first_motor_pin + config.motor_pins <= config.port_pins);
        check(config.first_motor_pin + config.motor_pins <= config.first_led_pin ||
              config.first_led_pin + 16 <= config.first_motor_pin);
        check(config.revolutions_per_second > 0 && config.motor_steps_per_revolution > 0);
    }
    return 0;
}
