#include "soc/watchdog.h"

#include "soc/register.h"

namespace soc::watchdog {
namespace {

constexpr Register kMode(0xF8005000);
constexpr std::uint32_t kEnable = bit(0);
constexpr std::uint32_t kResetOutput = bit(1);
constexpr std::uint32_t kInterruptOutput = bit(2);
constexpr Field kModeKeyField{23, 12};
constexpr std::uint32_t kModeKey = 0xABC;

constexpr Register kControl(0xF8005004);
constexpr Field kPrescaler{1, 0};
constexpr Field kResetValue{13, 2};
constexpr std::uint32_t kControlKey = Field{25, 14}(0x248);

constexpr Register kRestart(0xF8005008);
constexpr std::uint32_t kRestartKey = 0x1999;

void setModeBit(std::uint32_t mask, bool set) {
    kMode.modify(kModeKeyField.mask() | mask, kModeKeyField(kModeKey) | (set ? mask : 0));
}

}  // namespace

void setEnabled(bool enabled) {
    setModeBit(kEnable, enabled);
}

void setResetOutput(bool enabled) {
    setModeBit(kResetOutput, enabled);
}

void setInterruptOutput(bool enabled) {
    setModeBit(kInterruptOutput, enabled);
}

void setPeriod(Prescaler prescaler, std::uint32_t resetValue) {
    kControl.write(kControlKey | kResetValue(resetValue) | kPrescaler(static_cast<std::uint32_t>(prescaler)));
}

void restart() {
    kRestart.write(kRestartKey);
}

}  // namespace soc::watchdog
