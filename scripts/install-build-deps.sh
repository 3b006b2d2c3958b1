#!/bin/sh
# SPDX-License-Identifier: MIT
#
# Installs, on Debian, what this project needs and the machine lacks; installs nothing when all of
# it is there, and uses sudo when not run as root.
#
#   scripts/install-build-deps.sh [--tests] [PACKAGE...]
#
# Without --tests: what building and running test_globe takes, a C and C++ compiler (gcc, g++),
# make, CMake, pkg-config and CUnit's development package. With --tests also what the test suite
# uses: clang (the 16-bit int check), git (the FetchContent consumer), and for the firmware projects
# built for the device Debian's Arm toolchain, newlib and QEMU. Further Debian packages may be named (the contributors' checks
# name their tools).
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
packages="$*"
if [ "$tests" = yes ]; then
    command -v clang++ >/dev/null 2>&1 || missing="$missing clang"
    command -v git >/dev/null 2>&1 || missing="$missing git"
    command -v arm-none-eabi-gcc >/dev/null 2>&1 || missing="$missing gcc-arm-none-eabi"
    command -v qemu-system-arm >/dev/null 2>&1 || missing="$missing qemu-system-arm"
    packages="libnewlib-arm-none-eabi $packages"
fi
for package in $packages; do
    dpkg-query -W -f '${Status}' "$package" 2>/dev/null | grep -q 'ok installed' ||
        missing="$missing $package"
done

[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    as_root=""
else
    as_root="sudo"
fi
echo "installing:$missing"
$as_root apt-get update -q
# shellcheck disable=SC2086 # one word a package
$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
