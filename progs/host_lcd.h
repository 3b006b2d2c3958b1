/* SPDX-License-Identifier: MIT */
/* Host versions of the LCD driver's entry points: instead of driving a display they describe the
 * call on standard error, without a newline. They have C linkage, so they stand in for the C driver
 * at link time. Each returns the number of characters written, or a negative value if writing
 * failed. */
#ifndef HOST_LCD_H
#define HOST_LCD_H

#ifdef __cplusplus
extern "C" {
#endif

int EE_lcd_putc(char c);
int EE_lcd_goto(int x, int y);

#ifdef __cplusplus
}
#endif

#endif
