# SPDX-License-Identifier: MIT
#
# Each setting of display_config.h that cannot work, in a copy of the display example: the build
# must stop with one error, which names the setting, its value and what would work. The copy's own
# settings are built last, to show the refusals come from the settings alone.
#
#   cmake -DEXAMPLE=DIR -DGLOBE=DIR -DBINARY=DIR -P refusals.cmake
cmake_minimum_required(VERSION 3.21)
include(${CMAKE_CURRENT_LIST_DIR}/../support/run_command.cmake)

# SETTING=VALUE[,SETTING=VALUE]|text|text...: the settings changed and the texts the error holds
# (gcc quotes an apostrophe with a backslash, so the texts have none).
set(cases
    "DISPLAY_REVOLUTIONS_PER_SECOND=30|DISPLAY_REVOLUTIONS_PER_SECOND is 30: TIMER0 cannot time its column slots at any prescaler|rates near it that work: 25 (prescaler 0 to 5) and 32 (prescaler 0 to 2)"
    "DISPLAY_REVOLUTIONS_PER_SECOND=0|DISPLAY_REVOLUTIONS_PER_SECOND is 0: the band turns at least once a second|1 (prescaler 2 to 7)"
    "DISPLAY_REVOLUTIONS_PER_SECOND=3|DISPLAY_REVOLUTIONS_PER_SECOND is 3:|2 (prescaler 1 to 6) and 4 (prescaler 0 to 5)"
    "DISPLAY_REVOLUTIONS_PER_SECOND=900|DISPLAY_REVOLUTIONS_PER_SECOND is 900:|800 (prescaler 0), the fastest"
    "DISPLAY_TIMER_PRESCALER=7|DISPLAY_TIMER_PRESCALER is 7: with DISPLAY_REVOLUTIONS_PER_SECOND 25, a globe slot of under 100 ticks leaves the interrupt no time|prescalers 0 to 5 work at that rate"
    "DISPLAY_REVOLUTIONS_PER_SECOND=1|DISPLAY_TIMER_PRESCALER is 0: with DISPLAY_REVOLUTIONS_PER_SECOND 1, a banner slot takes more than TIMER0|prescalers 2 to 7 work at that rate"
    "DISPLAY_REVOLUTIONS_PER_SECOND=5,DISPLAY_TIMER_PRESCALER=8|DISPLAY_TIMER_PRESCALER is 8: with DISPLAY_REVOLUTIONS_PER_SECOND 5, a globe slot is not a whole number of|prescalers 0 to 7 work at that rate"
    "DISPLAY_TIMER_PRESCALER=10|DISPLAY_TIMER_PRESCALER is 10: TIMER0 takes 0 to 9"
    "DISPLAY_MOTOR_STEPS_PER_REVOLUTION=3|DISPLAY_MOTOR_STEPS_PER_REVOLUTION is 3: it must divide|1, 2, 4, 5, 10, 20, 25, 50 or 100 work"
    "DISPLAY_MOTOR_STEPS_PER_REVOLUTION=0|DISPLAY_MOTOR_STEPS_PER_REVOLUTION is 0: it must divide"
    "DISPLAY_MOTOR_PINS=2|DISPLAY_MOTOR_PINS is 2: the motor levels 0 to 6 take 3 pins"
    "DISPLAY_LEDS_ACTIVE_LOW=2|DISPLAY_LEDS_ACTIVE_LOW is 2: 0 (a row lights when its pin is high) or 1"
    "DISPLAY_GLOBE_REVOLUTIONS=0|DISPLAY_GLOBE_REVOLUTIONS is 0: the globe shows for at least 1 revolution"
    "DISPLAY_BANNER_REVOLUTIONS=0|DISPLAY_BANNER_REVOLUTIONS is 0: the banner shows for at least 1 revolution"
    "DISPLAY_FIRST_MOTOR_PIN=14|DISPLAY_FIRST_MOTOR_PIN is 14: the motor pins overlap the LED pins, 16 from DISPLAY_FIRST_LED_PIN 0"
    "DISPLAY_FIRST_MOTOR_PIN=30|DISPLAY_FIRST_MOTOR_PIN is 30: its 3 motor pins do not fit the port"
    "DISPLAY_FIRST_LED_PIN=20|DISPLAY_FIRST_LED_PIN is 20: the band of 16 LED pins does not fit the port"
    "DISPLAY_FIRST_LED_PIN=-1|DISPLAY_FIRST_LED_PIN is -1: the band of 16 LED pins does not fit the port"
    "DISPLAY_PORT_PINS=33|DISPLAY_PORT_PINS is 33: a port has 1 to 32 pins")

set(copy ${BINARY}/copy)
file(REMOVE_RECURSE ${BINARY})
file(COPY ${EXAMPLE}/ DESTINATION ${copy} PATTERN "build*" EXCLUDE)
file(READ ${copy}/display_config.h own)
run(${CMAKE_COMMAND} -S ${copy} --preset emulator -DGLOBE_DIR=${GLOBE}
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON)

set(faults "")
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" parts "${case}")
    list(POP_FRONT parts settings)
    string(REPLACE "," ";" settings "${settings}")
    set(config "${own}")
    foreach(setting IN LISTS settings)
        string(REGEX MATCH "^([A-Z_]+)=(.*)$" pair "${setting}")
        set(name ${CMAKE_MATCH_1})
        set(value ${CMAKE_MATCH_2})
        string(REGEX REPLACE "(#define ${name} )[^\n]*" "\\1${value}" changed "${config}")
        if(changed STREQUAL config)
            message(FATAL_ERROR "display_config.h has no ${name} to change")
        endif()
        set(config "${changed}")
    endforeach()
    file(WRITE ${copy}/display_config.h "${config}")
    execute_process(COMMAND ${CMAKE_COMMAND} --build --preset emulator WORKING_DIRECTORY ${copy}
        RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(said "${out}${err}")
    # A list's semicolons taken out of the messages, which have some.
    string(REPLACE ";" "," said "${said}")
    string(REGEX MATCHALL "error: [^\n]*" errors "${said}")
    # One error, which a parallel build reports once for each source file that includes the checks.
    list(REMOVE_DUPLICATES errors)
    list(LENGTH errors count)
    if(NOT failed OR NOT count EQUAL 1)
        string(APPEND faults "${settings}: status ${failed} and ${count} errors, not one:\n${said}\n")
        continue()
    endif()
    foreach(text IN LISTS parts)
        string(FIND "${errors}" "${text}" at)
        if(at EQUAL -1)
            string(APPEND faults "${settings}: no \"${text}\" in its error:\n${errors}\n")
        endif()
    endforeach()
    message("${settings}: ${errors}")
endforeach()

file(WRITE ${copy}/display_config.h "${own}")
run(${CMAKE_COMMAND} --build ${copy}/build-emulator)
if(faults)
    message(FATAL_ERROR "${faults}")
endif()
