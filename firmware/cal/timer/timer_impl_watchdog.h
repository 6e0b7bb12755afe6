// Core 0's private watchdog, used as a periodic timer. There is one, so there may be one object at a time.
#pragma once

#include "cal/timer/timer_base.h"

namespace cal {

class TimerImplWatchdog final : public TimerBase {
public:
    // Raises std::invalid_argument for an empty handler.
    explicit TimerImplWatchdog(Handler handler);
    ~TimerImplWatchdog() override;

    // False when it runs already, or has no period.
    bool start() override;
    bool stop() override;
    // False unless the period is positive and fits the 32-bit counter (13.2 s).
    bool setPeriod(std::chrono::nanoseconds period) override;
    [[nodiscard]] bool isRunning() const override;
    bool setMode(std::uint8_t mode) override;
    void ack() override;

private:
    static void onInterrupt(void* self, unsigned sourceCore);
};

}  // namespace cal
