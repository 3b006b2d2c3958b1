#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# The contributors' checks, one at a time; CI runs them all after the test suite. Each installs
# what it needs, builds in its own build-* folder and fails on any finding.
#
#   scripts/check.sh sanitizers       the test suite under ASan and UBSan, with g++ and clang++, and
#                                     every line and branch of globe/ reached by g++'s run
#   scripts/check.sh memcheck         test_globe under valgrind: no errors, every heap block freed
#   scripts/check.sh coverage         g++'s run of the sanitizers alone, and its coverage of globe/
#   scripts/check.sh static-analysis  clang-tidy, cppcheck and clang-format, no findings
#   scripts/check.sh target           the module for a Cortex-M0+, its footprint, no data in RAM
#   scripts/check.sh device           test_globe built for ARMv6-M and run on an emulated Cortex-M0
#   scripts/check.sh ipo              test_globe and the module's tests built with link-time optimisation
#   scripts/check.sh display          the display example on the emulated nRF51, watched, its cost in limits
#   scripts/check.sh fuzz             every libFuzzer harness of tests/fuzz for FUZZ_SECONDS (5) each
#   scripts/check.sh setup CHECK...   installs what the checks named need, and runs none
set -euo pipefail
cd "$(dirname "$0")/.."

export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

# The module's coverage by the suite the GCC sanitizer build ran, whose C flags count it: every
# line and every branch of globe/, one report for lines, one for branches.
module_coverage() {
    gcovr --root . --filter 'globe/' --fail-under-line 100 build-sanitize-gcc/globe
    gcovr --root . --filter 'globe/' --branches --print-summary --fail-under-branch 100 \
        build-sanitize-gcc/globe
}

# What a check installs: scripts/install-build-deps.sh's arguments for it.
needs() {
    case "$1" in
    sanitizers) echo --tests libclang-rt-dev gcovr ;;
    memcheck) echo valgrind ;;
    coverage) echo --tests gcovr ;;
    static-analysis) echo --tests clang-tidy cppcheck clang-format ;;
    # C++ headers for the device (the headers alone, not the large library), and pgrep for the hang
    # test.
    device) echo --tests libstdc++-arm-none-eabi-dev procps ;;
    target | display | ipo) echo --tests ;;
    fuzz) echo clang libclang-rt-dev ;;
    *) return 1 ;;
    esac
}

install() {
    # shellcheck disable=SC2046 # one word an argument
    scripts/install-build-deps.sh $(needs "$1")
}

# The project's C and C++ files that match the patterns, as git tracks them.
sources() {
    git ls-files -- "$@"
}

case "${1:-}" in
setup)
    # What the checks named need, installed at once: checks run side by side (as .ci/run runs them)
    # would otherwise run apt and npm at the same time, which take a lock or clash.
    shift
    tests=""
    packages=""
    for check in "$@"; do
        if ! wanted=$(needs "$check"); then
            echo "scripts/check.sh setup: no check '$check'" >&2
            exit 2
        fi
        for word in $wanted; do
            case "$word" in
            --tests) tests=--tests ;;
            *) packages="$packages $word" ;;
            esac
        done
    done
    # shellcheck disable=SC2086 # one word a package
    scripts/install-build-deps.sh $tests $packages
    ;;
sanitizers)
    install sanitizers
    cmake --workflow --preset sanitize-gcc --fresh
    module_coverage
    cmake --workflow --preset sanitize-clang --fresh
    ;;
memcheck)
    install memcheck
    cmake --preset memcheck --fresh
    cmake --build --preset memcheck
    valgrind --error-exitcode=1 --leak-check=full --show-leak-kinds=all \
        --errors-for-leak-kinds=all build-memcheck/progs/test_globe
    ;;
coverage)
    install coverage
    cmake --workflow --preset sanitize-gcc --fresh
    module_coverage
    ;;
static-analysis)
    install static-analysis
    cmake --preset analysis --fresh
    # The consumer projects of the tests are built by those tests, and the device's code and the
    # examples only for their devices, and the fuzzing harnesses only when asked, so this host
    # build has no compile commands for them. The fault injection library defines the C library's
    # own functions, with the C library's declarations, whose parameter names are reserved ones.
    # The largest files first: their analyses, the longest, start early, so that the check does not
    # end on one of them with the other cores idle.
    sources '*.c' '*.cpp' ':!tests/consumers' ':!device' ':!tests/device' ':!examples' \
        ':!tests/support/fault_injection.c' ':!tests/fuzz' | xargs ls -S |
        xargs -P "$(nproc)" -n 2 clang-tidy -p build-analysis --quiet
    # cppcheck reads no system header, so to it INT_MAX is 0 and globe.h's 32-bit check fires.
    cppcheck --project=build-analysis/compile_commands.json --error-exitcode=1 --quiet \
        --enable=warning,style,performance,portability --inline-suppr \
        --suppress=missingIncludeSystem \
        --suppress=preprocessorErrorDirective:globe/globe.h
    # shellcheck disable=SC2046 # one word a file
    clang-format --dry-run --Werror $(sources '*.c' '*.cpp' '*.h')
    ;;
target)
    install target
    cmake --workflow --preset cortex-m0plus --fresh
    ;;
device)
    install device
    # The host's test_globe and corruption test, which the device tests compare with and run, are
    # the README's build/ when there is one (CI has just built it), brought up to date; else the
    # device build makes a host tree of its own.
    host_build=""
    if [ -f build/CMakeCache.txt ]; then
        cmake --build build --target test_globe test_globe_mutation_test
        host_build="$PWD/build"
    fi
    cmake --preset device -DGLOBE_HOST_BUILD="$host_build"
    cmake --build --preset device
    ctest --preset device
    ;;
display)
    install display
    cmake --workflow --preset display --fresh
    # The image the tests ran stays in the build folder, for a look with a debugger or QEMU.
    scripts/display-cost.sh --check build-display/tests/display/example/display.elf
    ;;
ipo)
    install ipo
    cmake --workflow --preset ipo --fresh
    ;;
fuzz)
    # scripts/fuzz.sh installs clang's libFuzzer runtime itself.
    # Each harness replays its corpus first, which is what holds past findings; the seconds after
    # that search for new ones, and CI's few are a smoke test: hunting is done by hand, for longer.
    scripts/fuzz.sh all "${FUZZ_SECONDS:-5}"
    ;;
*)
    echo "usage: scripts/check.sh sanitizers|memcheck|coverage|static-analysis|target|device|ipo|display|fuzz|setup CHECK..." >&2
    exit 2
    ;;
esac
