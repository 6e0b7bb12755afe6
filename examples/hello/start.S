    .syntax unified
    .section .start, "ax"
    .arm
    .global _start
_start:
    ldr     sp, =stackTop
    ldr     r0, =instructionSet
    b       hello

instructionSet:
    .asciz  "ARM"
