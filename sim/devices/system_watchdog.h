// The system watchdog: a 24-bit counter on the prescaled 1x clock, with keyed registers.
#pragma once

#include <functional>

#include "sim/devices/machine.h"

namespace sim {

class SystemWatchdog final : public Device {
public:
    static constexpr std::uint32_t kBase = 0xF8005000;

    // Maps itself. `resetPulse` is its reset output.
    SystemWatchdog(Machine& machine, std::function<void()> resetPulse);

    std::uint32_t read(std::uint32_t offset) override;
    void write(std::uint32_t offset, std::uint32_t value) override;
    void reset() override;

private:
    void setMode(std::uint32_t mode);
    void reload();
    void runIfEnabled();
    void expire();

    Machine& mMachine;
    std::function<void()> mResetPulse;
    Alarm mExpiry;
    std::uint32_t mMode = 0;
    std::uint32_t mControl = 0;
    bool mExpired = false;
    // What was left of the count at `mCountingSince`.
    Time mRemaining{};
    Time mCountingSince{};
};

}  // namespace sim
