#include "cal/timer/timer.h"

#include <stdexcept>

#include "cal/timer/timer_impl_os.h"
#include "cal/timer/timer_impl_watchdog.h"

namespace cal {

std::unique_ptr<ITimer> Timer::create(const std::string& name, Handler handler) {
    if (name == "watchdogTimer") {
        return std::make_unique<TimerImplWatchdog>(std::move(handler));
    }
    if (name == "osTimer0" || name == "osTimer1" || name == "osTimer2" || name == "osTimer3") {
        return std::make_unique<TimerImplOs>(std::move(handler));
    }
    throw std::invalid_argument(name.starts_with("ttc") ? "must allocate ttc timer using createTtc"
                                                        : "unknown timer type");
}

}  // namespace cal
