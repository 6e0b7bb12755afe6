// Processor exceptions on core 0. The vector table leads to the entries of context.S, which save the interrupted state
// on its own stack, change to the interrupt stack and call `OS_CPU_ExceptHndlr`.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "kernel/task.h"

namespace os {

enum class Exception : std::uint32_t {
    Reset,
    UndefinedInstruction,
    SoftwareInterrupt,
    PrefetchAbort,
    DataAbort,
    AddressAbort,
    Irq,
    Fiq,
};

// The interrupted code's stack pointer is the address just past its frame.
struct ExceptionFrame {
    std::uint32_t fpexc;
    std::array<std::uint32_t, 32> d16To31;
    std::array<std::uint32_t, 32> d0To15;
    std::uint32_t fpscr;
    std::uint32_t spsr;
    std::array<std::uint32_t, 13> r;
    std::uint32_t lr;
    std::uint32_t pc;
};
static_assert(sizeof(ExceptionFrame) == 328);

std::span<const StackWord> interruptStack();

}  // namespace os

// The board's. Called with IRQ and FIQ masked; it may unmask them, but returns with them masked.
void OS_CPU_ExceptHndlr(os::Exception exception, const os::ExceptionFrame* frame);
