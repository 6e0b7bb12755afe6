@ A firmware that lets interrupts in at once, with the boot loader's vectors still in place, and waits for them for
@ ever. It never restarts the watchdog, so the watchdog must reset the board: nothing of the boot loader may run in it.
@ Its .bin is to be released with the address 0x100000.
    .syntax unified
    .section .start, "ax"
    .arm
    .global _start
_start:
    ldr     sp, =stackTop
    ldr     r4, =0xE000002C             @ the console's status register; its FIFO follows it
    adr     r5, greeting
1:  ldrb    r6, [r5], #1
    cmp     r6, #0
    beq     3f
2:  ldr     r7, [r4]
    tst     r7, #(1 << 4)               @ the FIFO is full
    bne     2b
    str     r6, [r4, #4]
    b       1b
3:  cpsie   if
4:  wfi
    b       4b

greeting:
    .asciz  "Waiting with interrupts open\r\n"
