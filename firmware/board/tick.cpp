#include "board/tick.h"

#include "board/interrupt_controller.h"
#include "kernel/kernel.h"
#include "soc/global_timer.h"
#include "soc/private_timer.h"

namespace {

using soc::PrivateTimer;
constexpr const PrivateTimer& kTimer = soc::kPrivateTimer;

// In counts of the global timer, which runs from the timer's own clock.
std::uint64_t tickPeriod = 0;
std::uint64_t nextTickAt = 0;

// One interrupt may stand for several periods: the timer's event is a flag, so one taken late, behind interrupts that
// were masked for longer than a period or on a virtual board that catches up with its host, is a single interrupt for
// all the periods that passed meanwhile. Each period is counted, as the kernel counts it: a kernel that counted
// interrupts would run every time-out long by the periods lost.
void tickIsr(void* /*argument*/, unsigned /*sourceCore*/) {
    kTimer.interruptStatus.write(PrivateTimer::kEvent);
    const std::uint64_t now = soc::globalTimerCount();
    do {
        os::tick();
        nextTickAt += tickPeriod;
    } while (nextTickAt <= now);
}

}  // namespace

void tickInit(std::uint32_t hertz) {
    tickPeriod = soc::kTimerHz / hertz;
    kTimer.control.write(PrivateTimer::kAutoReload | PrivateTimer::kInterruptEnable);
    kTimer.load.write(static_cast<std::uint32_t>(tickPeriod));
    kTimer.interruptStatus.write(PrivateTimer::kEvent);
    gicRegisterVector(kTimer.interruptId, 0, 0, tickIsr, nullptr);
    gicEnable(kTimer.interruptId);
    nextTickAt = soc::globalTimerCount() + tickPeriod;
    kTimer.control.setBits(PrivateTimer::kEnable);
}

void tickStop() {
    kTimer.control.write(0);
    gicDisable(kTimer.interruptId);
    kTimer.interruptStatus.write(PrivateTimer::kEvent);
}
