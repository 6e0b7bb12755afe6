@ Saving and resuming a task. Tasks and handlers all run in supervisor mode, and every suspended context is an
@ os::ExceptionFrame on its own stack.
    .syntax unified
    .arm
    .text

    .equ MODE_SVC, 0x13

@ The exception's own mode only lends its stack to four registers, until supervisor mode has picked them up.
.macro entry name, number, linkOffset
    .global \name
    .type \name, %function
\name:
    stmdb   sp, {r0-r3}
    mov     r0, #\number
    mrs     r1, spsr
    sub     r2, lr, #\linkOffset
    sub     r3, sp, #16
    b       moveToSupervisor
.endm

.macro saveStatusAndVfp status
    vmrs    r2, fpscr
    push    {\status}
    push    {r2}
    vpush   {d0-d15}
    vpush   {d16-d31}
    vmrs    r2, fpexc
    push    {r2}
.endm

    entry   osUndefinedInstructionEntry, 1, 4
    entry   osPrefetchAbortEntry, 3, 4
    entry   osDataAbortEntry, 4, 8
    entry   osIrqEntry, 6, 4
    entry   osFiqEntry, 7, 4

    .global osSoftwareInterruptEntry
    .type osSoftwareInterruptEntry, %function
osSoftwareInterruptEntry:
    cpsid   if
    push    {lr}
    push    {r0-r12, lr}
    mov     r0, #2
    mrs     r1, spsr
    b       handleException

moveToSupervisor:
    cpsid   if, #MODE_SVC
    push    {r2}
    push    {r4-r12, lr}
    ldm     r3, {r4-r7}
    push    {r4-r7}

handleException:
    saveStatusAndVfp r1
    mov     r1, sp
    ldr     r2, =osInterruptNesting
    ldr     r2, [r2]
    cmp     r2, #0
    ldreq   r3, =osInterruptStackTop
    ldreq   r3, [r3]
    bicne   r3, r1, #7
    mov     sp, r3
    bl      osHandleException

@ void osResume(ExceptionFrame* frame)
    .global osResume
    .type osResume, %function
osResume:
    mov     sp, r0
    pop     {r0}
    vmsr    fpexc, r0
    vpop    {d16-d31}
    vpop    {d0-d15}
    pop     {r0, r1}
    vmsr    fpscr, r0
    msr     spsr_cxsf, r1
    clrex                           @ the resumed code may be between its LDREX and STREX
    ldm     sp!, {r0-r12, lr, pc}^

@ void osSwitchTasks(void), from a task with interrupts masked
    .global osSwitchTasks
    .type osSwitchTasks, %function
osSwitchTasks:
    adr     r0, 1f
    push    {r0}
    push    {r0-r12, lr}
    mrs     r1, cpsr
    saveStatusAndVfp r1
    mov     r0, sp
    ldr     r3, =osInterruptStackTop
    ldr     sp, [r3]
    bl      osSelectTask
    b       osResume
1:  bx      lr
