// The two ways in which the board resets itself, both through MIO pin 15: the system watchdog, and on request.
#pragma once

#include <chrono>

namespace cal::cpudriver {

class ISystemWatchdogTimer {
public:
    virtual ~ISystemWatchdogTimer() = default;

    // A time-out beyond the hardware's 634 s gives that longest one.
    virtual void start(std::chrono::microseconds timeout) = 0;
    virtual void kick() = 0;
    virtual void stop() = 0;
    virtual void resume() = 0;
};

class SystemWatchdog final : public ISystemWatchdogTimer {
public:
    ~SystemWatchdog() override;

    void start(std::chrono::microseconds timeout) override;
    void kick() override;
    void stop() override;
    void resume() override;
};

// Drives the board's reset line once the console has sent its last line. It returns, and the reset follows at once.
void chipReset();

}  // namespace cal::cpudriver
