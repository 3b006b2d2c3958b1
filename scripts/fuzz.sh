#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Runs a libFuzzer harness of tests/fuzz under AddressSanitizer and UndefinedBehaviorSanitizer,
# from its corpus, for a while; CI runs each for 5 seconds (scripts/check.sh fuzz), longer runs are
# for hunting by hand. Builds in build-fuzz with clang. A crash leaves its input in build-fuzz (crash-*).
#
#   scripts/fuzz.sh NAME [SECONDS]   one harness, e.g. scripts/fuzz.sh picture 15
#   scripts/fuzz.sh all [SECONDS]    every harness, as many at a time as there are cores
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: scripts/fuzz.sh NAME|all [SECONDS]" >&2
    exit 2
fi
name="$1"
seconds="${2:-15}"
case "$seconds" in
'' | *[!0-9]*)
    echo "scripts/fuzz.sh: SECONDS is a whole number, not '$seconds'" >&2
    exit 2
    ;;
esac

# clang's libFuzzer runtime is in Debian's libclang-rt-dev.
scripts/install-build-deps.sh clang libclang-rt-dev
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DGLOBE_FUZZ=ON -DGLOBE_FUZZ_SECONDS="$seconds" \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
if [ "$name" = all ]; then
    cmake --build build-fuzz --target globe_fuzz_harnesses
    ctest --test-dir build-fuzz -L fuzz -j "$(nproc)" --output-on-failure
else
    if [ ! -d "tests/fuzz/corpus/$name" ]; then
        echo "scripts/fuzz.sh: no harness '$name' (see tests/fuzz)" >&2
        exit 2
    fi
    cmake --build build-fuzz --target "fuzz_$name"
    ctest --test-dir build-fuzz -R "^fuzz_${name}\$" --output-on-failure
fi
