    .syntax unified
    .section .start, "ax"
    .thumb
    .global _start
    .thumb_func
_start:
    ldr     sp, =stackTop
    ldr     r0, =instructionSet
    blx     hello

instructionSet:
    .asciz  "Thumb"
