// The interrupt controller and the cores behind it. The core queries and the software interrupts work on every core;
// the other operations are for core 0, and throw std::runtime_error elsewhere.
#pragma once

#include <cstdint>
#include <vector>

#include "board/interrupt_controller.h"

namespace cal::cpudriver {

class InterruptController {
public:
    virtual ~InterruptController() = default;

    [[nodiscard]] virtual std::uint16_t getCoreId() const = 0;
    [[nodiscard]] virtual std::uint16_t getCoreCount() const = 0;

    virtual void setPriority(std::uint32_t id, std::uint32_t priority) = 0;
    virtual void setTarget(std::uint32_t id, const std::vector<std::uint16_t>& cores) = 0;
    // Throws std::invalid_argument for a core that does not run. Without a handler the interrupt is ignored.
    virtual void setVector(std::uint16_t core, std::uint32_t id, InterruptHandler handler, void* argument) = 0;
    // From now on the interrupt is a fatal error.
    virtual void clearVector(std::uint16_t core, std::uint32_t id) = 0;
    virtual void setManualAck(std::uint32_t id, bool manual) = 0;

    // On every core but the calling one.
    virtual void triggerSwi(std::uint32_t id) = 0;
    // Both throw std::bad_alloc: when all 16 are taken, and when none is.
    [[nodiscard]] virtual std::uint32_t allocSwi() = 0;
    virtual void freeSwi(std::uint32_t id) = 0;
};

}  // namespace cal::cpudriver
