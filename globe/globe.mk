# SPDX-License-Identifier: MIT
#
# The globe module for a firmware's Makefile. Include it, then compile with $(GLOBE_CFLAGS) and
# link $(GLOBE_OBJS):
#
#   GLOBE_BUILD_DIR := build/globe      # where the module's objects go (this is the default)
#   include path/to/globe/globe.mk
#   firmware.elf: main.o $(GLOBE_OBJS)
#
# The module's C++ source is compiled by the Makefile's own C compiler, $(CC), with its $(CPPFLAGS)
# and $(CFLAGS), as C++17 (`-x c++`), so it is built for the same processor and ABI as the
# firmware's C code; no C++ compiler or library is needed.

# The including Makefile's default goal stays its own first target, not the module's object.
globe_default_goal := $(.DEFAULT_GOAL)

GLOBE_DIR := $(patsubst %/,%,$(dir $(lastword $(MAKEFILE_LIST))))
GLOBE_BUILD_DIR ?= build/globe

GLOBE_CFLAGS := -I$(GLOBE_DIR)
GLOBE_OBJS := $(GLOBE_BUILD_DIR)/globe.o

# What the module's own source needs on top of the firmware's flags: C++17, no exceptions, no RTTI.
GLOBE_SOURCE_FLAGS := -x c++ -std=c++17 -fno-exceptions -fno-rtti

$(GLOBE_BUILD_DIR)/globe.o: $(GLOBE_DIR)/globe.cpp $(GLOBE_DIR)/globe_data.inc $(GLOBE_DIR)/globe.h \
		$(GLOBE_DIR)/globe_tables.h
	@mkdir -p $(@D)
	$(CC) $(CPPFLAGS) $(CFLAGS) $(GLOBE_SOURCE_FLAGS) $(GLOBE_CFLAGS) -c $< -o $@

.DEFAULT_GOAL := $(globe_default_goal)
