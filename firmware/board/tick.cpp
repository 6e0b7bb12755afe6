#include "board/tick.h"

#include "board/interrupt_controller.h"
#include "kernel/kernel.h"
#include "soc/global_timer.h"
#include "soc/private_timer.h"

namespace {

using soc::PrivateTimer;
constexpr const PrivateTimer& kTimer = soc::kPrivateTimer;

void tickIsr(void* /*argument*/, unsigned /*sourceCore*/) {
    kTimer.interruptStatus.write(PrivateTimer::kEvent);
    os::tick();
}

}  // namespace

void tickInit(std::uint32_t hertz) {
    kTimer.control.write(PrivateTimer::kAutoReload | PrivateTimer::kInterruptEnable);
    kTimer.load.write(soc::kTimerHz / hertz);
    kTimer.interruptStatus.write(PrivateTimer::kEvent);
    gicRegisterVector(kTimer.interruptId, 0, 0, tickIsr, nullptr);
    gicEnable(kTimer.interruptId);
    kTimer.control.setBits(PrivateTimer::kEnable);
}

void tickStop() {
    kTimer.control.write(0);
    gicDisable(kTimer.interruptId);
    kTimer.interruptStatus.write(PrivateTimer::kEvent);
}
