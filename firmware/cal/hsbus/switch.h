// The switch block, which forwards frames between the bridge and the "UP" port by their destination FID.
// A FID, a port or a mask that the block does not have is refused with false, or reads as 0.
#pragma once

#include <array>

#include "cal/hsbus/block.h"

class CalHsBusSwitch : public cal::hsbus::Block {
public:
    static constexpr std::uint16_t kFidCount = 1024;
    // In the block's own order.
    static constexpr std::array kPorts{cal::hsbus::kPortBridge, cal::hsbus::kPortUp};

    struct Counters {
        std::array<std::uint32_t, kPorts.size()> portStatus2{};
        std::array<std::uint32_t, 11> irqStatus{};
    };

    CalHsBusSwitch();

    [[nodiscard]] std::uint32_t getPortStatus0(CalHsBusPortId_t port) const { return portStatus(port, {7, 0}); }
    [[nodiscard]] std::uint32_t getPortStatus1(CalHsBusPortId_t port) const { return portStatus(port, {15, 8}); }
    [[nodiscard]] std::uint32_t getPortStatus2(CalHsBusPortId_t port) const { return portStatus(port, {23, 16}); }

    [[nodiscard]] bool setForwardMask(std::uint16_t fid, std::uint32_t ports);
    [[nodiscard]] bool setBlockMask(std::uint16_t fid, std::uint32_t ports);
    [[nodiscard]] bool setFidDecoder(std::uint16_t fid, CalHsBusPortId_t port, std::uint32_t value);
    [[nodiscard]] std::uint32_t getForwardMask(std::uint16_t fid) const;
    [[nodiscard]] std::uint32_t getBlockMask(std::uint16_t fid) const;
    [[nodiscard]] std::uint32_t getFidDecoder(std::uint16_t fid, CalHsBusPortId_t port) const;
    void clearFidTables();

    void countIrqStatus() { cal::hsbus::countBits(getIrqStatus(), mCounters.irqStatus); }
    [[nodiscard]] Counters getCounters() const;

private:
    [[nodiscard]] std::uint32_t portStatus(CalHsBusPortId_t port, soc::Field field) const;
    bool setMask(std::uint32_t table, std::uint16_t fid, std::uint32_t ports);
    [[nodiscard]] std::uint32_t getMask(std::uint32_t table, std::uint16_t fid) const;

    Counters mCounters;
};
