// The read-only block in which a design of the programmable logic names itself.
#pragma once

#include <array>

#include "sim/devices/machine.h"

namespace sim {

class DesignId final : public Device {
public:
    using Words = std::array<std::uint32_t, 5>;

    // Maps itself.
    DesignId(Machine& machine, const Words& words) : mMachine(machine), mWords(words) {
        machine.map(0x43C10000, sizeof(Words), *this);
    }

    std::uint32_t read(std::uint32_t offset) override { return mWords[offset / 4]; }
    void write(std::uint32_t /*offset*/, std::uint32_t /*value*/) override {
        mMachine.report("the design ID is read-only");
    }
    void reset() override {}

private:
    Machine& mMachine;
    Words mWords;
};

}  // namespace sim
