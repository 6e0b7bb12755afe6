#include "board/tick.h"

#include "board/interrupt_controller.h"
#include "kernel/kernel.h"
#include "soc/global_timer.h"
#include "soc/register.h"

namespace {

constexpr soc::Register kLoad(0xF8F00600);
constexpr soc::Register kControl(0xF8F00608);
constexpr soc::Register kInterruptStatus(0xF8F0060C);
constexpr std::uint32_t kEnable = soc::bit(0);
constexpr std::uint32_t kAutoReload = soc::bit(1);
constexpr std::uint32_t kInterruptEnable = soc::bit(2);
constexpr std::uint32_t kEvent = soc::bit(0);

constexpr std::uint32_t kInterruptId = 29;

void tickIsr(void* /*argument*/, unsigned /*sourceCore*/) {
    kInterruptStatus.write(kEvent);
    os::tick();
}

}  // namespace

void tickInit(std::uint32_t hertz) {
    kControl.write(kAutoReload | kInterruptEnable);
    kLoad.write(soc::kTimerHz / hertz);
    kInterruptStatus.write(kEvent);
    gicRegisterVector(kInterruptId, 0, 0, tickIsr, nullptr);
    gicEnable(kInterruptId);
    kControl.setBits(kEnable);
}
