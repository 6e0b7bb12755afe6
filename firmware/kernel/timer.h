// Software timers. Their callbacks run one after the other on the timer task, above all application tasks.
#pragma once

#include <cstdint>

#include "kernel/task.h"

namespace os {

constexpr Ticks kTicksPerTimerTick = 10;

class Timer {
public:
    enum class Mode { OneShot, Periodic };

    Timer(void (*callback)(void* argument), void* argument) : mCallback(callback), mArgument(argument) {}
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    // Stops the timer, and waits for its callback if that is in progress on another task.
    ~Timer();

    // Starts or restarts it, to expire on the `timerTicks`th timer tick from now, which must not be 0.
    void start(Mode mode, std::uint64_t timerTicks);
    void stop();
    [[nodiscard]] bool isRunning() const;

private:
    friend struct TimerTask;

    void (*mCallback)(void*);
    void* mArgument;
    bool mRunning = false;
    // Both in ticks; the period is 0 for one shot.
    std::uint64_t mExpiry = 0;
    std::uint64_t mPeriod = 0;
    Link<Timer> mLink;
};

}  // namespace os
