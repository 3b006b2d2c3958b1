# SPDX-License-Identifier: MIT
#
# Makes the consumer's program a bare-metal image when it is cross-built: start-up code and a memory
# map (the module's device tests' serve), newlib-nano, and semihosting for its output on the
# emulator. The toolchain has no C++ library, so this links only if the module needs none.
if(CMAKE_CROSSCOMPILING)
    include(${DEVICE_DIR}/link_flags.cmake)
    target_sources(answers PRIVATE ${DEVICE_DIR}/startup.c)
    target_link_options(answers PRIVATE ${GLOBE_DEVICE_LINK_FLAGS})
endif()

# What the tests read after the build: the module's archive, for its processor's attributes, and the
# C compiler, which must be the program's linker.
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/globe_archive.txt CONTENT "$<TARGET_FILE:globe::globe>")
file(WRITE ${CMAKE_BINARY_DIR}/c_compiler.txt "${CMAKE_C_COMPILER}")
