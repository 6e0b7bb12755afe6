// An I2C controller of the chip as a polled master with 7-bit addresses, with the bus that it drives. Every bit takes
// its time. Slave mode and interrupts are not modelled, and asking for them is reported.
#pragma once

#include <deque>

#include "sim/devices/i2c_bus.h"

namespace sim {

class I2cController final : public Device {
public:
    // Maps itself as controller 0 or 1.
    I2cController(Machine& machine, Gpio& gpio, unsigned number);

    I2cBus& bus() { return mBus; }

    std::uint32_t read(std::uint32_t offset) override;
    void write(std::uint32_t offset, std::uint32_t value) override;
    void reset() override;

private:
    // Held: the clock is stretched until software serves the FIFO or ends the hold.
    enum class Phase { Idle, Address, Byte, Held, Stop };

    struct State {
        std::uint32_t control = 0;
        std::uint32_t address = 0;
        std::uint32_t events = 0;
        std::uint32_t bytesToReceive = 0;
        std::uint32_t slaveMonitorPause = 0;
        std::uint32_t timeOut = 0x1F;
        std::deque<std::uint8_t> fifo;

        Phase phase = Phase::Idle;
        bool receiving = false;
        // The last byte of a read is not acknowledged, after which the chip sends no more.
        bool readEnded = false;
        std::uint8_t shiftRegister = 0;
        I2cTarget* target = nullptr;
    };

    [[nodiscard]] bool isHeldInReset();
    [[nodiscard]] Time bitTime() const;
    [[nodiscard]] std::uint32_t status() const;
    std::uint32_t polled(std::uint32_t value);

    void writeControl(std::uint32_t value);
    void startTransfer(std::uint32_t address);
    void pushFifo(std::uint8_t byte);
    std::uint8_t popFifo();

    void begin(Phase phase, unsigned bits);
    void endPhase();
    bool exchangeByte();
    void proceed();
    void resume();

    Machine& mMachine;
    unsigned mNumber;
    I2cBus mBus;
    State mState;
    Alarm mPhaseAlarm;
    Time mPhaseEnd{};
    unsigned mPollsSinceChange = 0;
};

}  // namespace sim
