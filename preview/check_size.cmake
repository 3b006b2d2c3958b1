# SPDX-License-Identifier: MIT
#
# Fails the build when the module's WebAssembly is larger than LIMIT bytes: the page inlines it,
# and a module that grew past the limit has taken in something it should not (a C library, RTTI).
#   cmake -DFILE=globe.wasm -DLIMIT=4096 -P check_size.cmake
file(SIZE "${FILE}" size)
if(size GREATER LIMIT)
    file(REMOVE "${FILE}")
    message(FATAL_ERROR "${FILE} is ${size} bytes, more than the ${LIMIT} allowed")
endif()
message(STATUS "globe.wasm: ${size} bytes (at most ${LIMIT})")
