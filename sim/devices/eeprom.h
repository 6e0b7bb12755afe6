// A serial EEPROM with 16-bit addresses and 64-byte pages. A write wraps around within its page and takes effect at
// the stop condition; during the write cycle that follows, the chip acknowledges nothing. The write cycle takes the
// bytes of the page in the order in which they came, so a power cut during it leaves the first of them written, the
// next one with some of its bits old and some new, and the rest as they were.
#pragma once

#include <span>
#include <utility>
#include <vector>

#include "sim/devices/i2c_target.h"
#include "sim/devices/power_supply.h"

namespace sim {

class Eeprom final : public I2cTarget {
public:
    static constexpr std::uint8_t kAddress = 0x50;
    static constexpr std::size_t kCapacity = 16384;

    // `cells` are the chip's contents, and must outlive it, as must a supply that counts its page writes. Raises
    // std::invalid_argument for a wrong size.
    Eeprom(Machine& machine, std::span<std::uint8_t> cells, PowerSupply* supply = nullptr);

    bool start(std::uint8_t address, bool reading, Time bitTime) override;
    bool receive(std::uint8_t byte) override;
    std::uint8_t transmit() override;
    void stop() override;

    [[nodiscard]] std::uint64_t pageWrites() const { return mPageWrites; }

    // Typical; a sound chip takes 5 ms at most.
    Time writeCycle = std::chrono::milliseconds(3);

private:
    void writePartly(std::uint64_t seed);

    Machine& mMachine;
    std::span<std::uint8_t> mCells;
    PowerSupply* mSupply;
    std::size_t mPointer = 0;
    unsigned mAddressBytesDue = 0;
    std::vector<std::pair<std::size_t, std::uint8_t>> mPageLatch;  // by address, in the order of their first byte
    Time mBusyUntil{};
    std::uint64_t mPageWrites = 0;
};

}  // namespace sim
