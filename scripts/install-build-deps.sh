#!/bin/sh
# SPDX-License-Identifier: MIT
#
# Installs, on Debian, what this project needs and the machine lacks; installs nothing when all of
# it is there, and uses sudo when not run as root.
#
#   scripts/install-build-deps.sh [--tests] [PACKAGE...]
#
# Without --tests: what building the project and running test_globe takes, a C and C++ compiler
# (gcc, g++), make, CMake, pkg-config, CUnit's development package, libpng's (the tools read and
# write PNG pictures) and GNU Nettle's (`nettle-dev`: globe_tables records the pictures' SHA-256,
# computed with it). With --tests also what the test suite uses: clang (the 16-bit int
# check), git (the FetchContent consumer), and for the firmware projects built for the device
# Debian's Arm toolchain, newlib and QEMU; for the preview page lld (clang's WebAssembly linker),
# Chromium, and Node.js and npm where `node` or `npm` is missing; then `npm ci` installs the
# browser tests' playwright-core, pinned by package-lock.json, never downloading a browser of its
# own. Further Debian packages may be named (the contributors' checks name their tools).
set -eu

tests=no
if [ "${1:-}" = "--tests" ]; then
    tests=yes
    shift
fi

missing=""
command -v cc >/dev/null 2>&1 || missing="$missing gcc"
command -v c++ >/dev/null 2>&1 || missing="$missing g++"
command -v make >/dev/null 2>&1 || missing="$missing make"
command -v cmake >/dev/null 2>&1 || missing="$missing cmake"
command -v pkg-config >/dev/null 2>&1 || missing="$missing pkg-config"
pkg-config --exists cunit 2>/dev/null || missing="$missing libcunit1-dev"
# show_globe and globe_tables read and write PNG pictures with libpng.
pkg-config --exists libpng 2>/dev/null || missing="$missing libpng-dev"
# globe_tables computes the pictures' SHA-256 with GNU Nettle.
pkg-config --exists nettle 2>/dev/null || missing="$missing nettle-dev"
packages="$*"
if [ "$tests" = yes ]; then
    command -v clang++ >/dev/null 2>&1 || missing="$missing clang"
    command -v git >/dev/null 2>&1 || missing="$missing git"
    command -v arm-none-eabi-gcc >/dev/null 2>&1 || missing="$missing gcc-arm-none-eabi"
    command -v qemu-system-arm >/dev/null 2>&1 || missing="$missing qemu-system-arm"
    command -v wasm-ld >/dev/null 2>&1 || missing="$missing lld"
    command -v chromium >/dev/null 2>&1 || missing="$missing chromium"
    command -v node >/dev/null 2>&1 || missing="$missing nodejs"
    command -v npm >/dev/null 2>&1 || missing="$missing npm"
    packages="libnewlib-arm-none-eabi $packages"
fi

# The browser tests' npm packages, exactly as package-lock.json pins them; Debian's Chromium is the
# browser, so none is downloaded. Left as they are when npm's record of node_modules
# (node_modules/.package-lock.json) already pins the same packages: npm ci would remove and
# reinstall them, once for each check of a CI run.
install_npm_packages() {
    if [ "$tests" = yes ]; then
        (cd "$(dirname "$0")/.." &&
            if [ -f node_modules/.package-lock.json ] && node -e '
                const pinned = require("./package-lock.json").packages;
                const installed = require("./node_modules/.package-lock.json").packages;
                delete pinned[""];
                process.exit(JSON.stringify(pinned) === JSON.stringify(installed) ? 0 : 1);'; then
                exit 0
            fi
            PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund)
    fi
}
for package in $packages; do
    dpkg-query -W -f '${Status}' "$package" 2>/dev/null | grep -q 'ok installed' ||
        missing="$missing $package"
done

if [ -z "$missing" ]; then
    install_npm_packages
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    as_root=""
else
    as_root="sudo"
fi
echo "installing:$missing"
$as_root apt-get update -q
# shellcheck disable=SC2086 # one word a package
$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
install_npm_packages
