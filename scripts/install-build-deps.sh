#!/bin/sh
# Installs, on Debian, what building and testing this project needs and the machine lacks: a C and
# C++ compiler (g++, and clang++ for the 16-bit check), make, CMake, pkg-config, CUnit's development
# package, and for the consumer project built for the device the Arm toolchain, newlib and QEMU;
# then any further Debian packages named as arguments (the contributors' checks name their tools).
# Installs nothing when all of it is there; uses sudo when not run as root.
#
#   scripts/install-build-deps.sh [PACKAGE...]
set -eu

missing=""
command -v cc >/dev/null 2>&1 || missing="$missing gcc"
command -v c++ >/dev/null 2>&1 || missing="$missing g++"
command -v clang++ >/dev/null 2>&1 || missing="$missing clang"
command -v make >/dev/null 2>&1 || missing="$missing make"
command -v cmake >/dev/null 2>&1 || missing="$missing cmake"
command -v pkg-config >/dev/null 2>&1 || missing="$missing pkg-config"
command -v arm-none-eabi-gcc >/dev/null 2>&1 || missing="$missing gcc-arm-none-eabi"
command -v qemu-system-arm >/dev/null 2>&1 || missing="$missing qemu-system-arm"
pkg-config --exists cunit 2>/dev/null || missing="$missing libcunit1-dev"
for package in libnewlib-arm-none-eabi "$@"; do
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
