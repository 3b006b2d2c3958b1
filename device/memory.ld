/* SPDX-License-Identifier: MIT */
/* Memory map of the test programs on QEMU's microbit machine, cut down to the budget of a small
 * Cortex-M0+ part: 64 KB of flash and 8 KB of RAM. The link fails when a program does not fit, stack
 * and least heap included. */
MEMORY
{
    FLASH (rx) : ORIGIN = 0x00000000, LENGTH = 64K
    RAM (rwx)  : ORIGIN = 0x20000000, LENGTH = 8K
}

STACK_SIZE = 2K;    /* at the top of RAM, growing down */
HEAP_AT_LEAST = 2K; /* between the static data and the stack; _sbrk keeps it below the stack */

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

    /* Unwinding tables that libgcc's objects bring; nothing here throws. */
    .ARM.exidx : { *(.ARM.exidx .ARM.exidx.* .gnu.linkonce.armexidx.*) } > FLASH

    .init_array :
    {
        __init_array_start = .;
        KEEP(*(SORT(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
    } > FLASH

    /* Stored in flash, copied to RAM by the start-up code. */
    .data : ALIGN(4)
    {
        __data_start = .;
        *(.data .data.*)
        . = ALIGN(4);
        __data_end = .;
    } > RAM AT > FLASH
    __data_load = LOADADDR(.data);

    .bss (NOLOAD) : ALIGN(4)
    {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
    } > RAM

    __stack_top = ORIGIN(RAM) + LENGTH(RAM);
    __stack_limit = __stack_top - STACK_SIZE;
    __heap_start = ALIGN(__bss_end, 8);
    __heap_end = __stack_limit;
    end = __heap_start; /* named by librdimon's own _sbrk, which startup.c's replaces */
    ASSERT(__heap_end - __heap_start >= HEAP_AT_LEAST,
           "the program's data, HEAP_AT_LEAST and STACK_SIZE do not fit in 8 KB of RAM")
}
