// SPDX-License-Identifier: MIT
//
// Suite_1 of test_globe: its set-up, its tear-down and its two tests of the globe module.
#ifndef GLOBE_SUITE_H
#define GLOBE_SUITE_H

int init_suite1();
int clean_suite1();

void testMotor();
void testLed();

#endif
