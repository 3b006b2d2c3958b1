# SPDX-License-Identifier: MIT
#
# The globe module for a firmware's Makefile. Include it, then compile with $(GLOBE_CFLAGS), link
# $(GLOBE_OBJS), and remove $(GLOBE_CLEAN) in your clean rule:
#
#   GLOBE_BUILD_DIR := build/globe      # where the module's objects go (this is the default)
#   include path/to/globe/globe.mk
#   firmware.elf: main.o $(GLOBE_OBJS)
#   clean: ; rm -f firmware.elf main.o $(GLOBE_CLEAN)
#
# make reads a space in a file name as two names, so neither the path this file is included by
# nor GLOBE_BUILD_DIR may hold one; a relative path (or a symbolic link) will do where a folder
# above has a space.
#
# The module's C++ source is compiled by the Makefile's own C compiler, $(CC), with its $(CPPFLAGS)
# and $(CFLAGS), as C++17 (`-x c++`), so it is built for the same processor and ABI as the
# firmware's C code; no C++ compiler or library is needed.

# The including Makefile's default goal stays its own first target, not the module's object.
globe_default_goal := $(.DEFAULT_GOAL)

GLOBE_DIR := $(patsubst %/,%,$(dir $(lastword $(MAKEFILE_LIST))))
GLOBE_BUILD_DIR ?= build/globe

ifeq ($(wildcard $(GLOBE_DIR)/globe.cpp),)
$(error globe.mk cannot find the module's source in '$(GLOBE_DIR)': include globe.mk by a path \
without spaces, which make reads as two names (a relative path or a symbolic link will do))
endif
ifneq ($(words $(GLOBE_BUILD_DIR)),1)
$(error GLOBE_BUILD_DIR '$(GLOBE_BUILD_DIR)' must be one folder name, without spaces)
endif

GLOBE_CFLAGS := -I$(GLOBE_DIR)
GLOBE_OBJS := $(GLOBE_BUILD_DIR)/globe.o
# Every file the rule below makes, for the firmware's clean rule: the object, and what a compiler
# writes beside it when the flags ask (-MMD, -fstack-usage, --coverage and the coverage run).
GLOBE_CLEAN := $(foreach suffix,.o .d .su .gcno .gcda,$(GLOBE_OBJS:.o=$(suffix)))

# What the module's own source needs on top of the firmware's flags: C++17, no exceptions, no RTTI.
GLOBE_SOURCE_FLAGS := -x c++ -std=c++17 -fno-exceptions -fno-rtti

$(GLOBE_BUILD_DIR)/globe.o: $(GLOBE_DIR)/globe.cpp $(GLOBE_DIR)/globe_data.inc $(GLOBE_DIR)/globe.h \
		$(GLOBE_DIR)/globe_data.h
	@mkdir -p $(@D)
	$(CC) $(CPPFLAGS) $(CFLAGS) $(GLOBE_SOURCE_FLAGS) $(GLOBE_CFLAGS) -c $< -o $@

.DEFAULT_GOAL := $(globe_default_goal)
