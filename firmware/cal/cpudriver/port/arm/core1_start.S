@ Core 1, from the parking loop to core1main and back. Jobs and interrupt handlers run in system mode.
    .syntax unified
    .arm
#include "board/cpu_setup.inc"

    .equ SCU_INVALIDATE, 0xF8F0000C
    .equ SCU_ALL_WAYS_OF_CORE1, 0xF0
    .equ CPSR_THUMB, 1 << 5
    .equ STACK_SIZE, 8192

    .section .text.core1, "ax"
    .balign 32
core1VectorTable:
    b       .
    b       undefinedInstruction
    b       softwareInterrupt
    b       prefetchAbort
    b       dataAbort
    b       .
    b       irq
    bl      Core1FIQInterrupt

undefinedInstruction:
    bl      Core1UndefinedInstruction

softwareInterrupt:
    mrs     r1, spsr
    tst     r1, #CPSR_THUMB
    ldrbne  r0, [lr, #-2]
    ldreq   r0, [lr, #-4]
    bic     r0, r0, #0xFF000000
    bl      Core1SWInterrupt

prefetchAbort:
    sub     r0, lr, #4
    bl      Core1PrefetchAbortInterrupt

dataAbort:
    sub     r0, lr, #8
    bl      Core1DataAbortInterrupt

@ Saves all that a called function may change.
irq:
    sub     lr, lr, #4
    srsdb   sp!, #MODE_SYS
    cpsid   if, #MODE_SYS
    push    {r0-r5, r12, lr}
    vpush   {d0-d7}
    vpush   {d16-d31}
    vmrs    r4, fpscr
    mov     r5, sp
    bic     sp, sp, #7
    bl      Core1IrqInterrupt
    mov     sp, r5
    vmsr    fpscr, r4
    vpop    {d16-d31}
    vpop    {d0-d7}
    pop     {r0-r5, r12, lr}
    clrex                           @ the interrupted code may be between its LDREX and STREX
    rfeia   sp!

    .global core1Start
    .type core1Start, %function
core1Start:
    cpsid   if
    disableMmuAndCaches
    useVectorTable core1VectorTable
    .irp mode, MODE_ABT, MODE_UND, MODE_FIQ, MODE_SVC
    setStack \mode, core1FaultStack+STACK_SIZE
    .endr
    setStack MODE_SYS, core1SystemStack+STACK_SIZE

    invalidateInstructionSide
    invalidateL1DataCache
    ldr     r0, =SCU_INVALIDATE
    mov     r1, #SCU_ALL_WAYS_OF_CORE1
    str     r1, [r0]
    changeCoherency orr

    useTranslationTable
    checkSectionPermissions
    changeSystemControl orr, SCTLR_MMU | SCTLR_DATA_CACHE | SCTLR_BRANCH_PREDICTION | SCTLR_INSTRUCTION_CACHE
    enableVfp

    bl      core1main

@ Whoever starts this core next invalidates its cache, so nothing dirty may stay in it.
    changeSystemControl bic, SCTLR_DATA_CACHE
    cleanAndInvalidateL1DataCache
    changeCoherency bic
    disableMmuAndCaches
    cps     #MODE_SVC
    ldr     r0, =core1EntryMailbox
    ldr     pc, [r0]
    .ltorg
