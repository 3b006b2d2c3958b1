/* SPDX-License-Identifier: MIT */
/* The name the tables' header had before 1.2.0, kept so that firmware written for 1.0 and 1.1
 * still builds: include globe_data.h instead. */
#ifndef GLOBE_TABLES_H
#define GLOBE_TABLES_H

#include "globe_data.h"

#endif
