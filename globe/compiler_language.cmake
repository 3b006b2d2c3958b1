# SPDX-License-Identifier: MIT
#
# Sets globe_compiler to the language whose compiler builds the module's C++ source: C, so that it
# gets every target option the firmware's C code gets (a toolchain file commonly sets -mcpu and the
# ABI for C alone, and a C++ compiler CMake found by itself would build for another processor
# without a word), unless the firmware has enabled C++ alone. Included before project().
get_property(globe_enabled_languages GLOBAL PROPERTY ENABLED_LANGUAGES)
if("CXX" IN_LIST globe_enabled_languages AND NOT "C" IN_LIST globe_enabled_languages)
    set(globe_compiler CXX)
else()
    set(globe_compiler C)
endif()
unset(globe_enabled_languages)
