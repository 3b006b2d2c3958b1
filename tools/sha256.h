// SPDX-License-Identifier: MIT
//
// SHA-256 (FIPS 180-4), for the digest of the pictures that a generated file's first line
// records: the same digest CMake's file(SHA256) and string(SHA256) compute, so that a build can
// tell a stale table without running globe_tables.
#ifndef SHA256_H
#define SHA256_H

#include <string>

// The digest of `bytes`, as 64 lower-case hexadecimal digits.
std::string sha256_hex(const std::string& bytes);

#endif
