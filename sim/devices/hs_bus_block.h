// What the five HS-bus blocks of the programmable logic share (docs/hs-bus-hardware.md).
#pragma once

#include <cstdint>
#include <vector>

#include "sim/devices/machine.h"

namespace sim {

// The header and the payload, padded to whole words.
using HsBusFrame = std::vector<std::uint8_t>;

// A block that is not in the design reads as zeros and ignores writes.
class HsBusBlock : public Device {
public:
    void remove() { mPresent = false; }

    std::uint32_t read(std::uint32_t offset) final {
        if (!mPresent) {
            return 0;
        }
        return offset == 0 ? mIdentity : readRegister(offset);
    }

    void write(std::uint32_t offset, std::uint32_t value) final {
        if (mPresent) {
            writeRegister(offset, value);
        }
    }

protected:
    // Maps itself.
    HsBusBlock(Machine& machine, std::uint32_t base, std::uint32_t size, std::uint32_t identity)
        : mMachine(machine), mIdentity(identity) {
        machine.map(base, size, *this);
    }

    virtual std::uint32_t readRegister(std::uint32_t offset) = 0;
    virtual void writeRegister(std::uint32_t offset, std::uint32_t value) = 0;

    std::uint32_t unknownRegister(std::uint32_t offset) {
        mMachine.reportUnknownRegister("HS bus", offset);
        return 0;
    }

    Machine& mMachine;

private:
    std::uint32_t mIdentity;
    bool mPresent = true;
};

}  // namespace sim
