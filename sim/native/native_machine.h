// Puts device models behind the native port's register access, so that the real drivers run against them:
//
//     sim::NativeMachine machine;
//     sim::Gpio gpio(machine);
//     soc::GpioPin(47).makeOutput(true);
//
// The newest machine serves all threads until it is destroyed. It brings the system-level control registers with it.
#pragma once

#include <array>
#include <bitset>
#include <functional>

#include "sim/devices/machine.h"
#include "soc/port/host/host_soc.h"

namespace sim {

// Thrown through the driver. It is no std::exception, so that the firmware's handlers let it pass.
struct PowerCut {};

class NativeMachine final : public Machine, private soc::host::Bus {
public:
    NativeMachine();
    ~NativeMachine() override;

    [[nodiscard]] Time now() const override;
    void pollingUntil(Time time) override;
    void setInterrupt(unsigned id, bool level) override { mInterrupts[id] = level; }
    void readMemory(std::uint32_t address, std::span<std::uint8_t> bytes) override;
    void writeMemory(std::uint32_t address, std::span<const std::uint8_t> bytes) override;
    std::uint32_t systemControl(std::uint32_t offset) override { return mSystemControl.read(offset); }
    void resetBoard() override;
    [[noreturn]] void cutPower() override { throw PowerCut{}; }
    void report(const std::string& problem) override;

    // No handler is called natively: a test can only look at the line.
    [[nodiscard]] bool interruptLevel(unsigned id) const { return mInterrupts[id]; }
    [[nodiscard]] unsigned resetCount() const { return mResetCount; }

    // Without it, a report aborts the program.
    std::function<void(const std::string&)> onReport;

private:
    class SystemControl final : public Device {
    public:
        static constexpr std::uint32_t kSize = 0x1000;

        std::uint32_t read(std::uint32_t offset) override { return mWords[offset / 4]; }
        void write(std::uint32_t offset, std::uint32_t value) override;
        void reset() override { *this = {}; }

    private:
        std::array<std::uint32_t, kSize / 4> mWords{};
        bool mLocked = true;
    };

    std::uint32_t read(std::uint32_t address) override { return readRegister(address); }
    void write(std::uint32_t address, std::uint32_t value) override;
    void runUntil(Time time) override;

    SystemControl mSystemControl;
    std::bitset<96> mInterrupts;
    unsigned mResetCount = 0;
    soc::host::Bus* mEarlierBus;
};

}  // namespace sim
