/* SPDX-License-Identifier: MIT
 *
 * Memory map of the display example on the nRF51822 (flash at 0x0, RAM at 0x20000000), cut down to
 * 8 KB of flash and 1 KB of RAM: the link fails when the image, its stack included, does not fit.
 * A bigger chip changes MEMORY alone; the build's size report and the cost report read it. */
MEMORY
{
    FLASH (rx) : ORIGIN = 0x00000000, LENGTH = 8K
    RAM (rwx)  : ORIGIN = 0x20000000, LENGTH = 1K
}

STACK_SIZE = 256; /* main and one interrupt: under 100 bytes are used */

ENTRY(reset_handler)

SECTIONS
{
    .vectors : { KEEP(*(.vectors)) } > FLASH

    .text :
    {
        *(.text .text.*)
        *(.rodata .rodata.*)
        . = ALIGN(4);
    } > FLASH

    .data :
    {
        __data_start = .;
        *(.data .data.*)
        . = ALIGN(4);
        __data_end = .;
    } > RAM AT > FLASH
    __data_load = LOADADDR(.data);

    .bss (NOLOAD) :
    {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
    } > RAM

    /* The stack after the static data, growing down: a section of its own, so that the link fails
     * when it does not fit the RAM with them. */
    .stack (NOLOAD) :
    {
        . = ALIGN(8);
        . += STACK_SIZE;
        __stack_top = .;
    } > RAM

    /* The display record (display_record.h): read by display_watch from the image, never loaded. */
    .display_config 0 (INFO) : { KEEP(*(.display_config)) }

    /* MEMORY's places and sizes, for the cost report. */
    __flash_origin = ORIGIN(FLASH);
    __flash_length = LENGTH(FLASH);
    __ram_origin = ORIGIN(RAM);
    __ram_length = LENGTH(RAM);

    /DISCARD/ : { *(.ARM.exidx*) *(.ARM.extab*) *(.comment) }
}
