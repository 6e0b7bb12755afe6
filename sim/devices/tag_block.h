// The block in the programmable logic that gives out the device's 64-bit tag, one word for each read, once it has
// shifted the tag out of the fuses.
#pragma once

#include "sim/devices/machine.h"

namespace sim {

class TagBlock final : public Device {
public:
    static constexpr std::uint32_t kBase = 0x43C00000;

    // Maps itself. Without a tag, the block never becomes ready.
    TagBlock(Machine& machine, std::optional<std::uint64_t> tag);

    std::uint32_t read(std::uint32_t offset) override;
    void write(std::uint32_t offset, std::uint32_t value) override;
    void reset() override;

private:
    [[nodiscard]] bool ready() const { return mTag && mMachine.now() >= mReadyAt; }

    Machine& mMachine;
    std::optional<std::uint64_t> mTag;
    Time mReadyAt{};
    bool mHighWordNext = true;
};

}  // namespace sim
