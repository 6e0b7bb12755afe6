@ A firmware with an odd entry is also loaded at that odd address, so the first byte of its first instruction is
@ whatever memory held. In this instruction that byte is only a constant.
    .syntax unified
    .section .start, "ax"
    .thumb
    .global _start
    .thumb_func
_start:
    movs    r0, #0
    ldr     sp, =stackTop
    ldr     r0, =instructionSet
    blx     hello

instructionSet:
    .asciz  "Thumb"
