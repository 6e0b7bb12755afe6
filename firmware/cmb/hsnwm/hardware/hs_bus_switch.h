// The node's switch, and its bridge to the processor.
#pragma once

#include "cal/hsbus/bridge.h"
#include "cal/hsbus/switch.h"

namespace cmb::hsnwm {

class IHsBusSwitch {
public:
    virtual ~IHsBusSwitch() = default;

    // The FID's frames go to the ports of `forwardMask`, unless they come from one of `blockMask`. Throws
    // std::invalid_argument for a FID or a port that the switch does not have.
    virtual void setFidConfiguration(std::uint16_t fid, std::uint32_t forwardMask, std::uint32_t blockMask) = 0;
    // At a bridge the value is the DMA channel, and at a port with sub-ports a mask of those. False if it is refused.
    virtual bool setFidDecoder(std::uint16_t fid, CalHsBusPortId_t port, std::uint32_t value) = 0;
};

class HsBusSwitch final : public IHsBusSwitch {
public:
    // Clears all FID tables. Throws std::invalid_argument if the block is missing.
    HsBusSwitch();

    void setFidConfiguration(std::uint16_t fid, std::uint32_t forwardMask, std::uint32_t blockMask) override;
    bool setFidDecoder(std::uint16_t fid, CalHsBusPortId_t port, std::uint32_t value) override {
        return mBlock.setFidDecoder(fid, port, value);
    }

private:
    CalHsBusSwitch mBlock;
};

// The bridge needs no set-up. Throws std::invalid_argument if it is missing.
void checkHsBusBridge();

}  // namespace cmb::hsnwm
