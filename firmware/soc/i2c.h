// One of the two I2C controllers, as a polled master. The caller serialises its use, and frees a stuck bus.
#pragma once

#include <cstdint>
#include <span>

#include "soc/register.h"

namespace soc {

class I2cController {
public:
    static constexpr unsigned kCount = 2;

    enum class Status { Success = 0, Failure = 1 };

    // `number` is below kCount. Touches no register.
    explicit I2cController(unsigned number);

    // Abandons any transfer. The clock must be set afterwards.
    void reset() const;
    // Keeps the controller off the bus, by its line in the system-level control registers.
    void holdInReset(bool held) const;
    // Resets the controller, and tests that its registers answer.
    [[nodiscard]] bool selfTest() const;

    // Sets the fastest rate that is not above `hertz`. False when there is none.
    [[nodiscard]] bool setClock(std::uint32_t hertz) const;
    [[nodiscard]] std::uint32_t clock() const;

    [[nodiscard]] bool isBusBusy() const;
    void leaveSlaveMonitorMode() const;

    // One transfer of any length, from start to stop condition. It fails when it is not acknowledged or stalls.
    [[nodiscard]] Status send(std::uint16_t address, std::span<const std::uint8_t> data) const;
    // Also fails for an empty buffer, which the bus cannot express.
    [[nodiscard]] Status receive(std::uint16_t address, std::span<std::uint8_t> buffer) const;

private:
    Register at(std::uint32_t offset) const;
    void prepare(std::uint32_t direction, std::size_t length) const;
    template <typename Condition>
    bool await(Condition done) const;
    Status finish(bool allMoved) const;

    unsigned mNumber;
};

}  // namespace soc
