/* A release names one address, which is both where the firmware is loaded and where it starts. */
ENTRY(_start)

SECTIONS
{
    . = 0x00100000;
    .text : { KEEP(*(.start)) *(.text .text.* .rodata .rodata.*) }
    .stack (NOLOAD) : ALIGN(8) { . += 4K; stackTop = .; }
    /DISCARD/ : { *(.ARM.exidx*) }
}
