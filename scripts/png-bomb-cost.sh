#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Reports the CPU time globe_tables spends on a PNG of the banner's size whose image data inflate
# to MEGABYTES (1024 by default, a file of about 1 MB): it must answer without inflating them all.
# A report, not a timed test; the build is the README's (`build/`, or BUILD=DIR), which builds
# the PNG's writer, tests/bench/png_bomb.cpp.
#
#   scripts/png-bomb-cost.sh [MEGABYTES]
set -euo pipefail

megabytes=${1:-1024}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
for program in "$build/tests/bench/png_bomb" "$build/tools/globe_tables"; do
    [[ -x $program ]] || { echo "png-bomb-cost: no $program: build $build first" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/tests/bench/png_bomb" "$work/bomb.png" "$megabytes"
mkdir -p "$work/tree/globe"
cp -R "$root/globe/pictures" "$work/tree/globe/"
cp "$root/globe/globe_data.inc" "$work/tree/globe/"
mkdir -p "$work/tree/progs"
cp "$root/progs/reference_data.inc" "$work/tree/progs/"

TIMEFORMAT='%U %S'
status=0
{ time "$build/tools/globe_tables" --check --banner "$work/bomb.png" --root "$work/tree" \
    >"$work/out" 2>"$work/err" || status=$?; } 2>"$work/time"
read -r user system <"$work/time"
echo "a $(stat -c %s "$work/bomb.png")-byte PNG, 100 x 16 pixels, whose image data inflate to $megabytes MB:"
echo "globe_tables exited $status: $(cat "$work/err")"
echo "CPU time: ${user} s user, ${system} s system"
