// The HS bus's "UP" port, and the time block whose clock it stamps frames with.
#pragma once

#include "sim/devices/hs_bus_block.h"

namespace sim {

// The whole bus has one clock. It reaches the board over the link, so it lags here by the link's delay until the path
// delay makes up for that.
class HsBusTime final : public HsBusBlock {
public:
    HsBusTime(Machine& machine, std::uint32_t linkDelay)
        : HsBusBlock(machine, 0x43C30000, 0x100, 0x2C02), mLinkDelay(linkDelay) {}

    [[nodiscard]] std::uint32_t localTime() const { return busTime(mPathDelay - mLinkDelay); }
    // The bus clock when a frame that leaves now reaches the other end.
    [[nodiscard]] std::uint32_t arrivalTime() const { return busTime(mLinkDelay); }
    // Sets the bus clock so that it wraps while that frame is on its way.
    void wrapNow() { mOffset -= busTime(0); }

    void reset() override { mPathDelay = 0; }

private:
    std::uint32_t readRegister(std::uint32_t offset) override;
    void writeRegister(std::uint32_t offset, std::uint32_t value) override;
    [[nodiscard]] std::uint32_t busTime(std::uint32_t ahead) const;

    std::uint32_t mLinkDelay;
    std::uint32_t mPathDelay = 0;
    std::uint32_t mOffset = 0;
};

class HsBusPort final : public HsBusBlock {
public:
    explicit HsBusPort(Machine& machine) : HsBusBlock(machine, 0x43C50000, 0x100, 0x3A0A) {}

    [[nodiscard]] bool isEnabled() const;
    [[nodiscard]] bool stamps(const HsBusFrame& frame) const;
    void stampArrival(std::uint32_t time) { mRxStamp = time; }
    void stampDeparture(std::uint32_t time) { mTxStamp = time; }
    // Whether the other end sends the time synchronisation, which it then does every millisecond.
    void setSynchronised(bool synchronised) { mSynchronised = synchronised; }

    void reset() override { mConfig = mControl = mStampedFid = mRxStamp = mTxStamp = 0; }

private:
    std::uint32_t readRegister(std::uint32_t offset) override;
    void writeRegister(std::uint32_t offset, std::uint32_t value) override;
    [[nodiscard]] bool hasSync() const;

    std::uint32_t mConfig = 0;
    std::uint32_t mControl = 0;
    std::uint32_t mStampedFid = 0;
    std::uint32_t mRxStamp = 0;
    std::uint32_t mTxStamp = 0;
    bool mSynchronised = false;
    Time mNextSync{0};
};

}  // namespace sim
