@ A firmware that turns the interrupt controller on and lets interrupts in before it has vectors of its own, as one
@ whose start-up runs in the wrong order would, and then spins without ever restarting the watchdog. Any interrupt
@ that the boot loader left enabled or pending reaches the boot loader's vectors. Nothing of the boot loader may run
@ and no device of its may still write to memory, so the boot loader's memory must stay exactly as it was handed over,
@ and the watchdog must reset the board. Between its checks of that memory the firmware writes a line to the console,
@ which raises the console's interrupt should the boot loader have left it enabled.
@ Its .bin is to be released with the address 0x100000.
    .syntax unified
    .section .start, "ax"
    .arm
    .global _start

    .equ CONSOLE_STATUS, 0xE000002C      @ its FIFO follows it
    .equ CONSOLE_FIFO_FULL, 1 << 4
    .equ GIC_CPU_INTERFACE, 0xF8F00100
    .equ GIC_DISTRIBUTOR, 0xF8F01000
    .equ GIC_PRIORITY_MASK, 0x4
    .equ EVERY_PRIORITY, 0xFF
    .equ SECURE_AND_NON_SECURE, 3
    .equ BOOT_LOADER_START, 0x03D00000   @ image, stacks, heap and descriptors, up to the end of its memory
    .equ BOOT_LOADER_END, 0x08000000

.macro print text
    adr     r5, \text
    bl      printText
.endm

_start:
    ldr     sp, =stackTop
    bl      checksum
    mov     r9, r0
    print   greeting
    ldr     r1, =GIC_CPU_INTERFACE
    mov     r2, #EVERY_PRIORITY
    str     r2, [r1, #GIC_PRIORITY_MASK]
    mov     r2, #SECURE_AND_NON_SECURE
    str     r2, [r1]
    ldr     r1, =GIC_DISTRIBUTOR
    str     r2, [r1]
    cpsie   if
1:  bl      checksum
    cmp     r0, r9
    mov     r9, r0
    bne     2f
    print   unchanged
    b       1b
2:  print   changed
    b       1b

@ Answers in r0 a checksum of the boot loader's memory, in which a change of any one word shows; uses r1 and r2.
checksum:
    ldr     r1, =BOOT_LOADER_START
    mov     r0, #0
1:  ldr     r2, [r1], #4
    eor     r0, r2, r0, ror #31
    cmp     r1, #BOOT_LOADER_END
    bne     1b
    bx      lr

@ Writes the text at r5 to the console; uses r4 to r7.
printText:
    ldr     r4, =CONSOLE_STATUS
1:  ldrb    r6, [r5], #1
    cmp     r6, #0
    bxeq    lr
2:  ldr     r7, [r4]
    tst     r7, #CONSOLE_FIFO_FULL
    bne     2b
    str     r6, [r4, #4]
    b       1b

greeting:
    .asciz  "Spinning with interrupts open\r\n"
unchanged:
    .asciz  "The boot loader's memory is as it was\r\n"
changed:
    .asciz  "The boot loader's memory has changed\r\n"
