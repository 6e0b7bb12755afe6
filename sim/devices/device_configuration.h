// The device-configuration block with the programmable logic behind it, and the fuses that it shows.
// The logic takes any words as a bitstream, once the handshake is right. Their SHA-256 is noted. From the fall of
// PROG_B until DONE nothing in the logic answers, and an access to it is reported.
#pragma once

#include <array>

#include "sim/devices/machine.h"

namespace sim {

class DeviceConfiguration final : public Device {
public:
    static constexpr std::uint32_t kBase = 0xF8007000;

    struct Fuses {
        bool jtagDisabled = false;
        bool secureBoot = false;
        bool aesKey = false;
    };

    enum class Fault { None, QueueFull, InitStuckHigh, InitStuckLow, DmaError, NeverDone };

    // Maps itself.
    DeviceConfiguration(Machine& machine, Fuses fuses, Fault fault = Fault::None);

    [[nodiscard]] bool isConfigured() const { return mState.logic == Logic::Configured; }
    // In hexadecimal, of the last transfer.
    [[nodiscard]] const std::string& bitstreamHash() const { return mHash; }

    std::uint32_t read(std::uint32_t offset) override;
    void write(std::uint32_t offset, std::uint32_t value) override;
    void reset() override;

private:
    enum class Logic { HeldInReset, Clearing, Empty, Loading, StartingUp, Configured };

    struct State {
        // The first-stage loader has loaded a design.
        Logic logic = Logic::Configured;
        std::uint32_t control = 0x4E00E07F;
        std::uint32_t miscControl = 0x10;
        std::uint32_t interrupts = 0;
        std::array<std::uint32_t, 4> command{};
        std::uint32_t doneCount = 0;
        std::uint32_t wordsWritten = 0;
        bool polled = false;
    };

    [[nodiscard]] std::uint32_t status() const;
    std::uint32_t poll(std::uint32_t value);
    void setControl(std::uint32_t value);
    void startTransfer();
    void receiveBitstream();
    void enter(Logic logic, Time duration);
    void advance();

    Machine& mMachine;
    Fuses mFuses;
    Fault mFault;
    State mState;
    Alarm mStep;
    Time mStepEnd{};
    std::string mHash;
};

}  // namespace sim
