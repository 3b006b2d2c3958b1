#!/bin/sh
# SPDX-License-Identifier: MIT
#
# The display example's cost report, which ships in the example's folder so that a copy of it has
# its own; this is the contributors' way to it from the repository's root.
#
#   scripts/display-cost.sh [--check] path/to/display.elf
exec "$(dirname "$0")/../examples/display/display-cost.sh" "$@"
