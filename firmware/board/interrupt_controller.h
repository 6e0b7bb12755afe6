// The interrupt controller, as core 0 sees it. A call that answers false was refused and has changed nothing.
#pragma once

#include <array>
#include <cstdint>

constexpr std::uint32_t kInterruptCount = 94;
// 0 is the most urgent.
constexpr std::uint32_t kLowestInterruptPriority = 31;

// Runs with interrupts unmasked, so that a more urgent one can preempt it.
using InterruptHandler = void (*)(void* argument, unsigned sourceCore);

struct InterruptVector {
    InterruptHandler handler = nullptr;
    void* argument = nullptr;
    // The handler's owner ends the interrupt with `gicEndOfInterrupt`.
    bool manualAck = false;
    std::uint32_t priority = 0;
};

using InterruptTable = std::array<InterruptVector, kInterruptCount>;

// Enables the distributor and the calling core's interface, and unmasks its interrupts.
void gicInit();

// `targets` is a mask of cores, in which 0 means core 0. The interrupt is not enabled by this.
bool gicRegisterVector(std::uint32_t id, std::uint32_t priority, std::uint32_t targets, InterruptHandler handler,
                       void* argument);
bool gicEnable(std::uint32_t id);
void gicDisable(std::uint32_t id);
bool gicSetPriority(std::uint32_t id, std::uint32_t priority);
bool gicSetTarget(std::uint32_t id, std::uint32_t targets);
bool gicSetManualAck(std::uint32_t id, bool manual);
void gicSetPriorityMask(std::uint32_t mask);
void gicEndOfInterrupt(std::uint32_t acknowledged);

// Serves one IRQ, with interrupts masked: from core 0's table, or from another core's own.
void gicDispatch();
void gicDispatch(const InterruptTable& table);
