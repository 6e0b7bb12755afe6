// The HS bus's switch, with its forward, block and decoder tables, and the bridge that leads from it to the DMA.
#pragma once

#include <array>

#include "sim/devices/hs_bus_block.h"

namespace sim {

// 0 for a frame too short to have one.
unsigned destinationOf(const HsBusFrame& frame);

class HsBusSwitch final : public HsBusBlock {
public:
    // Bit positions in the tables, and the port codes of the status word.
    enum Port : unsigned { kBridge = 0, kUp = 1 };
    using Output = std::function<void(Port egress, Port ingress, std::uint32_t decoderValue, const HsBusFrame&)>;

    HsBusSwitch(Machine& machine, Output output);

    void forward(Port ingress, HsBusFrame frame);

    // The tables are memory, which a reset does not clear.
    void reset() override { mConfig = 0; }

private:
    using Table = std::array<std::uint32_t, 1024>;

    std::uint32_t readRegister(std::uint32_t offset) override;
    void writeRegister(std::uint32_t offset, std::uint32_t value) override;
    std::uint32_t* storageAt(std::uint32_t offset);

    Output mOutput;
    std::uint32_t mConfig = 0;
    Table mForward{};
    Table mBlock{};
    std::array<Table, 2> mDecoders{};
};

class HsBusBridge final : public HsBusBlock {
public:
    explicit HsBusBridge(Machine& machine) : HsBusBlock(machine, 0x43C40000, 0x100, 0x4B02) {}

    void countToProcessor() { ++mToProcessor; }
    void countFromProcessor() { ++mFromProcessor; }
    void reset() override { mConfig = mToProcessor = mFromProcessor = 0; }

private:
    std::uint32_t readRegister(std::uint32_t offset) override;
    void writeRegister(std::uint32_t offset, std::uint32_t value) override;

    std::uint32_t mConfig = 0;
    std::uint32_t mToProcessor = 0;
    std::uint32_t mFromProcessor = 0;
};

}  // namespace sim
