// SPDX-License-Identifier: MIT
//
// libFuzzer harness for display_watch's record reader: any bytes, read as a firmware image, give a
// configuration a display can have, or a reason; never a read outside the file, whatever its
// headers say.

#include "display_record_reader.h"

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The reader takes a file's name: the input goes to a file in memory, named through /proc, so
    // that no run leaves one on disk.
    static const int image_fd = ::memfd_create("globe_record_fuzz", MFD_CLOEXEC);
    static const std::string image = "/proc/self/fd/" + std::to_string(image_fd);
    if (image_fd < 0 || ::ftruncate(image_fd, 0) != 0 ||
        ::pwrite(image_fd, data, size, 0) != static_cast<ssize_t>(size)) {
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
