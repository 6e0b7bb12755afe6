/*
 * Starts the system watchdog and a periodic timer whose callback kicks it. Device and timer live
 * outside the object, which therefore has no members and only marks how long the kicks go on.
 */
#include "tovra/watchdog_kicks.h"

#include "cal/cpudriver/system_watchdog.h"

namespace tovra {
namespace {

using namespace std::chrono_literals;

constexpr auto kWatchdogTimeout = 10s;
constexpr auto kKickPeriod = 1s;

std::unique_ptr<cal::ITimer> gKicker;

cal::cpudriver::SystemWatchdog& watchdog() {
    static cal::cpudriver::SystemWatchdog device;
    return device;
}

}  // namespace

WatchdogKicks::WatchdogKicks() {
    watchdog().start(kWatchdogTimeout);
    gKicker = cal::Timer::create("osTimer0", [](cal::ITimer* timer) {
        timer->ack();
        watchdog().kick();
    });
    gKicker->setMode(cal::ITimer::kPeriodic);
    gKicker->setPeriod(kKickPeriod);
    gKicker->start();
}

WatchdogKicks::~WatchdogKicks() {
    // From here the watchdog has at most 10 s left.
    gKicker.reset();
}

}  // namespace tovra
