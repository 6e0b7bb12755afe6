// What both kinds of timer keep.
#pragma once

#include <utility>

#include "cal/timer/timer.h"

namespace cal {

class TimerBase : public Timer {
public:
    [[nodiscard]] std::chrono::nanoseconds getPeriod() const override { return mPeriod; }
    [[nodiscard]] std::uint8_t getMode() const override { return mMode; }

protected:
    TimerBase(Handler handler, std::chrono::nanoseconds period) : mHandler(std::move(handler)), mPeriod(period) {}

    Handler mHandler;
    std::chrono::nanoseconds mPeriod;
    std::uint8_t mMode = 0;
};

}  // namespace cal
