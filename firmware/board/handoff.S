@ Once the tick is stopped, nothing is stored to memory, not even to a stack: a line dirtied after the flush would be
@ lost to the invalidation that follows it.
    .syntax unified
    .arm
    .text

    .equ L2_BASE, 0xF8F02000
    .equ L2_SYNC, 0x740
    .equ L2_INVALIDATE_WAYS, 0x77C
    .equ L2_FLUSH_WAYS, 0x7FC
    .equ L2_DEBUG_CONTROL, 0xF40
    .equ L2_NO_WRITE_BACK_NO_LINEFILL, 3

.macro selectL1Cache instructionSide
    mov     r1, #\instructionSide
    mcr     p15, 2, r1, c0, c0, 0
    isb
.endm

.macro flushL1DataCache
    selectL1Cache 0
    mrc     p15, 1, r1, c0, c0, 0
    and     r2, r1, #7
    add     r2, r2, #4                  @ the position of the set number
    ubfx    r3, r1, #3, #10             @ the last way
    clz     r4, r3                      @ the position of the way number
1:  ubfx    r5, r1, #13, #15            @ the last set
2:  lsl     r6, r3, r4
    orr     r6, r6, r5, lsl r2
    mcr     p15, 0, r6, c7, c14, 2
    subs    r5, r5, #1
    bpl     2b
    subs    r3, r3, #1
    bpl     1b
    dsb
.endm

.macro writeL2 register, value
    ldr     r1, =\value
    str     r1, [r7, #\register]
.endm

.macro onAllL2Ways register
    writeL2 \register, 0xFFFF
1:  ldr     r2, [r7, #\register]
    tst     r2, r1
    bne     1b
    writeL2 L2_SYNC, 0
.endm

    .global handOffToEntry
    .type handOffToEntry, %function
handOffToEntry:
    mov     r8, r0
    bl      tickStop                    @ the firmware inherits no tick, and no kernel timer of ours runs in it
    mov     r0, r8
    cpsid   if
    dsb
    flushL1DataCache

    ldr     r7, =L2_BASE
    writeL2 L2_DEBUG_CONTROL, L2_NO_WRITE_BACK_NO_LINEFILL
    onAllL2Ways L2_FLUSH_WAYS
    writeL2 L2_DEBUG_CONTROL, 0
    dsb

    onAllL2Ways L2_INVALIDATE_WAYS
    dsb
    selectL1Cache 1
    mcr     p15, 0, r1, c7, c5, 0       @ instruction cache and branch predictor
    dsb
    isb

    blx     r0
1:  b       1b                          @ a firmware that returns is left to the watchdog
