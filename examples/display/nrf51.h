/* SPDX-License-Identifier: MIT
 *
 * The few nRF51822 registers the display example uses (nRF51 Series Reference Manual): GPIO port 0,
 * TIMER0 and the Cortex-M0's interrupt enable. */
#ifndef NRF51_H
#define NRF51_H

#include <stdint.h>

#define NRF51_REGISTER(address) (*(volatile uint32_t*)(address))

/* GPIO port 0: OUT drives every pin in one store; DIRSET makes pins outputs. */
#define GPIO_OUT NRF51_REGISTER(0x50000504u)
#define GPIO_DIRSET NRF51_REGISTER(0x50000518u)

/* TIMER0, interrupt 8. */
#define TIMER0_TASKS_START NRF51_REGISTER(0x40008000u)
#define TIMER0_TASKS_CLEAR NRF51_REGISTER(0x4000800Cu)
#define TIMER0_TASKS_CAPTURE1 NRF51_REGISTER(0x40008044u)
#define TIMER0_EVENTS_COMPARE0 NRF51_REGISTER(0x40008140u)
#define TIMER0_SHORTS NRF51_REGISTER(0x40008200u)
#define TIMER0_INTENSET NRF51_REGISTER(0x40008304u)
#define TIMER0_MODE NRF51_REGISTER(0x40008504u)
#define TIMER0_BITMODE NRF51_REGISTER(0x40008508u)
#define TIMER0_PRESCALER NRF51_REGISTER(0x40008510u)
#define TIMER0_CC0 NRF51_REGISTER(0x40008540u)
#define TIMER0_CC1 NRF51_REGISTER(0x40008544u)
#define TIMER0_IRQ 8

#define TIMER_SHORTS_COMPARE0_CLEAR (1u << 0)
#define TIMER_INTEN_COMPARE0 (1u << 16)
#define TIMER_MODE_TIMER 0u
#define TIMER_BITMODE_16 0u

/* Cortex-M0 NVIC: interrupt set-enable. */
#define NVIC_ISER NRF51_REGISTER(0xE000E100u)

#endif
