#include "cal/timer/timer_impl_watchdog.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "board/interrupt_controller.h"
#include "soc/cpu.h"
#include "soc/global_timer.h"
#include "soc/private_timer.h"

namespace cal {
namespace {

using namespace std::chrono_literals;

using soc::PrivateTimer;
constexpr const PrivateTimer& kTimer = soc::kPrivateWatchdog;
constexpr std::uint32_t kRunning = PrivateTimer::kEnable | PrivateTimer::kInterruptEnable;

constexpr std::uint32_t kInterruptPriority = 10;

std::int64_t loadValue(std::chrono::nanoseconds period) {
    return std::max<std::int64_t>(period / 1us * soc::kTimerCountsPerMicrosecond - 1, 0);
}

}  // namespace

TimerImplWatchdog::TimerImplWatchdog(Handler handler) : TimerBase(std::move(handler), 0ns) {
    if (!mHandler) {
        throw std::invalid_argument("handler null");
    }
    kTimer.control.write(0);
    gicSetManualAck(kTimer.interruptId, false);
    gicRegisterVector(kTimer.interruptId, kInterruptPriority, 0, onInterrupt, this);
    gicEnable(kTimer.interruptId);
}

TimerImplWatchdog::~TimerImplWatchdog() {
    stop();
    gicDisable(kTimer.interruptId);
}

bool TimerImplWatchdog::start() {
    if (isRunning() || mPeriod == 0ns) {
        return false;
    }
    kTimer.load.write(static_cast<std::uint32_t>(loadValue(mPeriod)));
    kTimer.control.setBits(kRunning | PrivateTimer::kAutoReload);
    return true;
}

bool TimerImplWatchdog::stop() {
    kTimer.control.clearBits(kRunning);
    return true;
}

bool TimerImplWatchdog::setPeriod(std::chrono::nanoseconds period) {
    if (period <= 0ns || loadValue(period) > std::numeric_limits<std::uint32_t>::max()) {
        return false;
    }
    mPeriod = period;
    return true;
}

bool TimerImplWatchdog::isRunning() const {
    return (kTimer.control.read() & kRunning) == kRunning;
}

bool TimerImplWatchdog::setMode(std::uint8_t mode) {
    if (mode != kAutomaticAck && mode != kManualAck) {
        return false;
    }
    gicSetManualAck(kTimer.interruptId, mode == kManualAck);
    mMode = mode;
    return true;
}

void TimerImplWatchdog::ack() {
    if (mMode == kManualAck) {
        gicEndOfInterrupt(kTimer.interruptId);
        soc::dataBarrier();
    }
}

void TimerImplWatchdog::onInterrupt(void* self, unsigned /*sourceCore*/) {
    kTimer.interruptStatus.write(PrivateTimer::kEvent);
    auto* timer = static_cast<TimerImplWatchdog*>(self);
    timer->mHandler(timer);
}

}  // namespace cal
