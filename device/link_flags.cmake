# SPDX-License-Identifier: MIT
#
# How every image for the emulated board links: without the host's start-up files, with this
# folder's memory map (startup.c is the start-up code), newlib-nano as the C library and
# semihosting for the standard streams and the exit status. The device build's images, the
# consumers' cross-built programs and the cross-built Makefile consumer all link with these.
set(GLOBE_DEVICE_LINK_FLAGS
    -nostartfiles -T${CMAKE_CURRENT_LIST_DIR}/memory.ld --specs=nano.specs --specs=rdimon.specs)
