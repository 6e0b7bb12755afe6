// What the port, bridge and switch blocks of the HS bus have in common (docs/hs-bus-hardware.md). Their drivers never
// log or throw, and for a block that is not present every operation answers 0 and touches nothing.
#pragma once

#include <cstdint>
#include <span>

#include "soc/register.h"

// A set of ports is a mask with bit p for port p.
using CalHsBusPortId_t = std::uint8_t;

namespace cal::hsbus {

constexpr CalHsBusPortId_t kPortUp = 0;
constexpr CalHsBusPortId_t kPortBridge = 22;
constexpr CalHsBusPortId_t kPortUartBridge = 23;
constexpr CalHsBusPortId_t kNoPort = 0xFF;

// The identity register, with which every block begins.
constexpr soc::Field kIpId{15, 8};
constexpr soc::Field kIpVersion{7, 0};

// Adds 1 to counter i if bit i is set.
inline void countBits(std::uint32_t bits, std::span<std::uint32_t> counters) {
    for (std::uint32_t& counter : counters) {
        counter += bits & 1;
        bits >>= 1;
    }
}

class Block {
public:
    [[nodiscard]] bool isPresent() const { return mPresent; }
    [[nodiscard]] std::uint32_t getIpId() const { return kIpId.of(read(kIdentity)); }
    [[nodiscard]] std::uint32_t getIpVersion() const { return kIpVersion.of(read(kIdentity)); }
    void setConfig(std::uint32_t value) { write(kConfig, value); }
    [[nodiscard]] std::uint32_t getConfig() const { return read(kConfig); }
    [[nodiscard]] std::uint32_t getIrqStatus() const { return read(kIrqStatus); }
    void clearIrqStatus(std::uint32_t bits) { modify(kIrqStatus, bits, 0); }

protected:
    static constexpr std::uint32_t kIdentity = 0x00;
    static constexpr std::uint32_t kConfig = 0x04;
    static constexpr std::uint32_t kIrqStatus = 0x08;

    Block(std::uint32_t base, bool (*accepts)(std::uint32_t identity))
        : mBase(base), mPresent(accepts(soc::Register(base + kIdentity).read())) {}

    // An empty place in the logic reads as all zeros or all ones.
    static bool hasAnyId(std::uint32_t identity) { return kIpId.of(identity) != 0x00 && kIpId.of(identity) != 0xFF; }

    [[nodiscard]] std::uint32_t read(std::uint32_t offset) const {
        return mPresent ? soc::Register(mBase + offset).read() : 0;
    }

    void write(std::uint32_t offset, std::uint32_t value) {
        if (mPresent) {
            soc::Register(mBase + offset).write(value);
        }
    }

    void modify(std::uint32_t offset, std::uint32_t mask, std::uint32_t value) {
        write(offset, (read(offset) & ~mask) | (value & mask));
    }

private:
    std::uint32_t mBase;
    bool mPresent;
};

}  // namespace cal::hsbus
