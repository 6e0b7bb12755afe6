/*
 * Runs the system watchdog and shares its reset pin with a reset on request: start routes the pin
 * to the watchdog, chipReset takes it over as a GPIO output. A timeout becomes a prescaler and a
 * reset value. start has to come first, since resume only enables the counter with whatever period
 * it holds.
 */
#include "cal/cpudriver/system_watchdog.h"

#include <algorithm>

#include "board/console.h"
#include "soc/gpio.h"
#include "soc/slcr.h"
#include "soc/watchdog.h"

namespace cal::cpudriver {
namespace {

using namespace std::chrono_literals;
using soc::slcr::MioPin;
using soc::watchdog::Prescaler;

constexpr unsigned kResetPin = 15;
constexpr std::uint32_t kCpu1xClock = 0;
constexpr std::chrono::microseconds kLongestTimeout = 634'333'615us;

// The smallest divisor that spans the timeout gives the finest steps; 5 s takes By64, and 9910 ms
// still does.
Prescaler prescalerFor(std::chrono::microseconds timeout) {
    if (timeout <= 1230ms) {
        return Prescaler::By8;
    }
    if (timeout <= 9910ms) {
        return Prescaler::By64;
    }
    return timeout <= 79'200ms ? Prescaler::By512 : Prescaler::By4096;
}

std::uint32_t resetValueFor(std::chrono::microseconds timeout, Prescaler prescaler) {
    // Clamping first keeps a negative timeout from becoming a huge unsigned number.
    const auto microseconds = static_cast<std::uint64_t>(std::clamp(timeout, 0us, kLongestTimeout).count());
    const std::uint64_t counts = microseconds * soc::watchdog::kClockHz / (divisor(prescaler) * 1'000'000ULL);
    return std::min(static_cast<std::uint32_t>(counts >> soc::watchdog::kResetValueShift),
                    soc::watchdog::kMaxResetValue);
}

}  // namespace

SystemWatchdog::~SystemWatchdog() {
    stop();
    soc::watchdog::setResetOutput(false);
    soc::watchdog::setInterruptOutput(false);
}

void SystemWatchdog::start(std::chrono::microseconds timeout) {
    // The counter must not run while its period and outputs change.
    stop();
    const soc::slcr::Unlocked unlocked;
    soc::slcr::kWatchdogClockSelect.write(kCpu1xClock);
    soc::watchdog::setResetOutput(true);
    const Prescaler prescaler = prescalerFor(timeout);
    soc::watchdog::setPeriod(prescaler, resetValueFor(timeout, prescaler));
    soc::slcr::mioPin(kResetPin).write(MioPin::kWatchdogReset | MioPin::kLvcmos33);
    // Only a restart loads the new period into the counter.
    kick();
    resume();
}

void SystemWatchdog::kick() {
    soc::watchdog::restart();
}

void SystemWatchdog::stop() {
    soc::watchdog::setEnabled(false);
}

void SystemWatchdog::resume() {
    soc::watchdog::setEnabled(true);
}

void chipReset() {
    consoleWaitUntilSent();
    const soc::slcr::Unlocked unlocked;
    // Set up before the pin is switched over, so the line is driven from the first moment.
    soc::GpioPin(kResetPin).makeOutput(true);
    soc::slcr::mioPin(kResetPin).write(MioPin::kGpio | MioPin::kLvcmos33);
}

}  // namespace cal::cpudriver
