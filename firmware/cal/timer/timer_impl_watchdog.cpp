#include "cal/timer/timer_impl_watchdog.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "board/interrupt_controller.h"
#include "soc/cpu.h"
#include "soc/global_timer.h"
#include "soc/register.h"

namespace cal {
namespace {

using namespace std::chrono_literals;

constexpr soc::Register kLoad(0xF8F00620);
constexpr soc::Register kControl(0xF8F00628);
constexpr soc::Register kInterruptStatus(0xF8F0062C);
constexpr std::uint32_t kEnable = soc::bit(0);
constexpr std::uint32_t kAutoReload = soc::bit(1);
constexpr std::uint32_t kInterruptEnable = soc::bit(2);
constexpr std::uint32_t kRunning = kEnable | kInterruptEnable;
constexpr std::uint32_t kEvent = soc::bit(0);

constexpr std::uint32_t kInterruptId = 30;
constexpr std::uint32_t kInterruptPriority = 10;

std::int64_t loadValue(std::chrono::nanoseconds period) {
    return std::max<std::int64_t>(period / 1us * soc::kTimerCountsPerMicrosecond - 1, 0);
}

}  // namespace

TimerImplWatchdog::TimerImplWatchdog(Handler handler) : TimerBase(std::move(handler), 0ns) {
    if (!mHandler) {
        throw std::invalid_argument("handler null");
    }
    kControl.write(0);
    gicSetManualAck(kInterruptId, false);
    gicRegisterVector(kInterruptId, kInterruptPriority, 0, onInterrupt, this);
    gicEnable(kInterruptId);
}

TimerImplWatchdog::~TimerImplWatchdog() {
    stop();
    gicDisable(kInterruptId);
}

bool TimerImplWatchdog::start() {
    if (isRunning() || mPeriod == 0ns) {
        return false;
    }
    kLoad.write(static_cast<std::uint32_t>(loadValue(mPeriod)));
    kControl.setBits(kRunning | kAutoReload);
    return true;
}

bool TimerImplWatchdog::stop() {
    kControl.clearBits(kRunning);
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
    return (kControl.read() & kRunning) == kRunning;
}

bool TimerImplWatchdog::setMode(std::uint8_t mode) {
    if (mode != kAutomaticAck && mode != kManualAck) {
        return false;
    }
    gicSetManualAck(kInterruptId, mode == kManualAck);
    mMode = mode;
    return true;
}

void TimerImplWatchdog::ack() {
    if (mMode == kManualAck) {
        gicEndOfInterrupt(kInterruptId);
        soc::dataBarrier();
    }
}

void TimerImplWatchdog::onInterrupt(void* self, unsigned /*sourceCore*/) {
    kInterruptStatus.write(kEvent);
    auto* timer = static_cast<TimerImplWatchdog*>(self);
    timer->mHandler(timer);
}

}  // namespace cal
