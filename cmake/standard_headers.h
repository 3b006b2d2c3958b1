/* SPDX-License-Identifier: MIT
 *
 * The standard headers that the host programs and tests include, precompiled once for all of
 * them when GLOBE_PRECOMPILED_HEADERS is on (standard_headers.cmake). Every file still includes
 * what it uses.
 */
#ifdef __cplusplus
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#else
#include <stdio.h>
#endif
