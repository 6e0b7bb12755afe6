// A serial EEPROM with 16-bit addresses and 64-byte pages. A write wraps around within its page and takes effect at
// the stop condition; during the write cycle that follows, the chip acknowledges nothing.
#pragma once

#include <map>
#include <span>

#include "sim/devices/i2c_target.h"

namespace sim {

class Eeprom final : public I2cTarget {
public:
    static constexpr std::uint8_t kAddress = 0x50;
    static constexpr std::size_t kCapacity = 16384;

    // `cells` are the chip's contents, and must outlive it. Raises std::invalid_argument for a wrong size.
    Eeprom(Machine& machine, std::span<std::uint8_t> cells);

    bool start(std::uint8_t address, bool reading, Time bitTime) override;
    bool receive(std::uint8_t byte) override;
    std::uint8_t transmit() override;
    void stop() override;

    // Typical; a sound chip takes 5 ms at most.
    Time writeCycle = std::chrono::milliseconds(3);

private:
    Machine& mMachine;
    std::span<std::uint8_t> mCells;
    std::size_t mPointer = 0;
    unsigned mAddressBytesDue = 0;
    std::map<std::size_t, std::uint8_t> mPageLatch;
    Time mBusyUntil{};
};

}  // namespace sim
