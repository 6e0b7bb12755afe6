#include "cal/timer/timer_impl_os.h"

#include <algorithm>

namespace cal {

using namespace std::chrono_literals;

TimerImplOs::TimerImplOs(Handler handler) : TimerBase(std::move(handler), 1s) {}

bool TimerImplOs::start() {
    if (mPeriod == 0ns) {
        return false;
    }
    constexpr std::chrono::milliseconds kTimerTick(os::kTicksPerTimerTick);
    mTimer.start(mMode == kOneShot ? os::Timer::Mode::OneShot : os::Timer::Mode::Periodic,
                 std::max<std::uint64_t>(mPeriod / kTimerTick, 1));
    return true;
}

bool TimerImplOs::stop() {
    mTimer.stop();
    return true;
}

bool TimerImplOs::setPeriod(std::chrono::nanoseconds period) {
    if (period < 0ns) {
        return false;
    }
    mPeriod = period;
    return true;
}

bool TimerImplOs::isRunning() const {
    return mTimer.isRunning();
}

bool TimerImplOs::setMode(std::uint8_t mode) {
    if (isRunning()) {
        return false;
    }
    mMode = mode;
    return true;
}

void TimerImplOs::expire(void* self) {
    auto* timer = static_cast<TimerImplOs*>(self);
    timer->mHandler(timer);
}

}  // namespace cal
