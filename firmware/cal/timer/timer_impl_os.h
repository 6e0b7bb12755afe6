// A software timer of the kernel.
#pragma once

#include "cal/timer/timer_base.h"
#include "kernel/timer.h"

namespace cal {

class TimerImplOs final : public TimerBase {
public:
    explicit TimerImplOs(Handler handler);

    // False with a period of 0.
    bool start() override;
    bool stop() override;
    bool setPeriod(std::chrono::nanoseconds period) override;
    [[nodiscard]] bool isRunning() const override;
    bool setMode(std::uint8_t mode) override;
    void ack() override {}

private:
    static void expire(void* self);

    os::Timer mTimer{expire, this};
};

}  // namespace cal
