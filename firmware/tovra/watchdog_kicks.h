// The system watchdog, and the timer that restarts it while the boot loader runs. The watchdog itself runs on until
// the next reset: after the boot loader has given up, or in the firmware that it started.
#pragma once

#include <memory>

#include "cal/timer/timer.h"

namespace tovra {

// Starts the watchdog with its time-out of 10 s, and restarts it once a second from the kernel's timer task for the
// object's life. There is one at a time, made by the start-up's task. The kicks are kernel timers, so they end too
// when the handoff stops the kernel's tick: a firmware that never takes the watchdog over is reset even if it lets
// the boot loader's interrupts in.
class WatchdogKicks {
public:
    WatchdogKicks();
    ~WatchdogKicks();
    WatchdogKicks(const WatchdogKicks&) = delete;
    WatchdogKicks& operator=(const WatchdogKicks&) = delete;
};

}  // namespace tovra
