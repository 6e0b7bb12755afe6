// The secure element on the I2C bus: its power states, and the framing of commands and responses.
//
// Asleep or idle it acknowledges nothing until the data line has been low for long enough; idle keeps the temporary
// key. It acknowledges nothing while it works either, and it falls asleep by itself 1.3 s after it was woken.
#pragma once

#include "sim/devices/i2c_target.h"
#include "sim/devices/secure_element_core.h"

namespace sim {

class SecureElement final : public I2cTarget {
public:
    static constexpr std::uint8_t kAddress = 0x60;

    SecureElement(Machine& machine, const SecureElementCore::Settings& settings) : mMachine(machine), mCore(settings) {}

    bool start(std::uint8_t address, bool reading, Time bitTime) override;
    bool receive(std::uint8_t byte) override;
    std::uint8_t transmit() override;
    void stop() override;

    SecureElementCore& core() { return mCore; }
    [[nodiscard]] bool asleep() const { return mState == State::Asleep; }
    // How long it has been woken, waking up, working, or moving bytes over the bus: the least that the board can
    // spend on it.
    [[nodiscard]] Time activeTime() const { return mActiveTime; }

    // Faults. So many responses have a bit flipped; a chip that hangs finishes no command.
    unsigned garbledResponses = 0;
    bool hangs = false;

private:
    enum class State { Asleep, Idle, Awake };

    void wake();
    void fallAsleep();
    void runCommand(std::span<const std::uint8_t> packet);
    void respond(const SecureElementCore::Bytes& payload);

    Machine& mMachine;
    SecureElementCore mCore;
    State mState = State::Asleep;
    Time mByteTime{};
    Time mActiveTime{};
    Time mBusyUntil{};
    Time mWatchdogExpiry{};
    SecureElementCore::Bytes mInput;
    SecureElementCore::Bytes mOutput;
    std::size_t mOutputPosition = 0;
};

}  // namespace sim
