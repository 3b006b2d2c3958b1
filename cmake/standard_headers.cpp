// SPDX-License-Identifier: MIT
//
// Nothing of its own: the C++ file of the target that precompiles the standard headers
// (standard_headers.cmake).
