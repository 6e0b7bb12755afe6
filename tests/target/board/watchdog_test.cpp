// The watchdog is kicked from a timer for a minute while a task hogs the core, and then left alone.
#include <cstdio>

#include "cal/cpudriver/system_watchdog.h"
#include "cal/timer/timer.h"
#include "soc/global_timer.h"
#include "tests/support/thread.h"
#include "tests/target/support/target_test.h"

using namespace std::chrono_literals;

TARGET_TEST(KickedThenLeftAlone) {
    cal::cpudriver::SystemWatchdog watchdog;
    watchdog.start(10s);
    auto kicker = cal::Timer::create("osTimer0", [&watchdog](cal::ITimer*) { watchdog.kick(); });
    kicker->start();
    test::Thread([] { soc::busyWait(11s); }, 0).join();
    threadSleep(49'000);

    kicker.reset();
    watchdog.kick();
    std::puts("last kick");
    threadSleep(kWaitForever);
}
