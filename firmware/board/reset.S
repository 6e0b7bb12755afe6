@ From the first instruction to main. The loader may have left the MMU, the caches and interrupts on.
    .syntax unified
    .arm
#include "board/cpu_setup.inc"

    .equ GLOBAL_TIMER_CONTROL, 0xF8F00208
    .equ L2_CONTROL, 0xF8F02100
    .equ L2_INVALIDATE_WAYS, 0xF8F0277C
    .equ L2_ALL_WAYS, 0xFF
    .equ CORE1_START_ADDRESS, 0xFFFFFFF0

    .section .vectors, "ax"
    .global vectorTable
vectorTable:
    .rept 5
    ldr     pc, [pc, #24]
    .endr
    .word   0
    ldr     pc, [pc, #24]
    ldr     pc, [pc, #24]
    .word   resetHandler
    .word   osUndefinedInstructionEntry
    .word   osSoftwareInterruptEntry
    .word   osPrefetchAbortEntry
    .word   osDataAbortEntry
    .word   0
    .word   osIrqEntry
    .word   osFiqEntry

@ Core 1 reads the mailbox with its cache off: whoever writes it must clean its line.
    .global l2EnabledAtReset, core1EntryMailbox, core1ParkingLoop
l2EnabledAtReset:
    .word   1
core1EntryMailbox:
    .word   core1ParkingLoop
core1ParkingLoop:
    dsb
    wfe
    ldr     pc, core1EntryMailbox

    .type resetHandler, %function
resetHandler:
    cpsid   if
    disableMmuAndCaches

    ldr     r0, =L2_CONTROL
    ldr     r0, [r0]
    cmp     r0, #0
    streq   r0, l2EnabledAtReset

    ldr     r0, =GLOBAL_TIMER_CONTROL
    mov     r1, #1
    str     r1, [r0]

    useVectorTable vectorTable

    ldr     r0, =CORE1_START_ADDRESS
    adr     r1, core1ParkingLoop
    str     r1, [r0]
    dsb
    sev

    setStack MODE_IRQ, _supervisor_stack_end
    setStack MODE_ABT, _fiq_stack_end
    setStack MODE_UND, _stacks_top
    setStack MODE_FIQ, _undef_stack_end
    @ Static constructors and main need more than the small supervisor stack: they get the main stack area.
    setStack MODE_SVC, _irq_stack_end

    invalidateInstructionSide
    changeSystemControl orr, SCTLR_BRANCH_PREDICTION | SCTLR_INSTRUCTION_CACHE
    invalidateL1DataCache

    ldr     r0, =L2_INVALIDATE_WAYS
    mov     r1, #L2_ALL_WAYS
    str     r1, [r0]
1:  ldr     r1, [r0]
    tst     r1, #L2_ALL_WAYS
    bne     1b
    dsb
    isb

    checkSectionPermissions
    enableVfp

    bl      clearZeroInitialisedData
    bl      fillTranslationTable
    useTranslationTable
    changeSystemControl orr, SCTLR_MMU
    bl      enableSnoopControlUnit
    changeCoherency orr
    changeSystemControl orr, SCTLR_DATA_CACHE

    bl      __libc_init_array
    mov     r0, #0
    mov     r1, #1
    bl      main
    bl      abort
    .ltorg

@ All constructors are in .init_array, so these two have nothing to do.
    .section .init, "ax"
    .global _init
    .type _init, %function
_init:
    bx      lr

    .section .fini, "ax"
    .global _fini
    .type _fini, %function
_fini:
    bx      lr
