// What only the real scheduler and the real interrupts show.
#include <string>

#include "board/interrupt_controller.h"
#include "cal/kernel/mutex.h"
#include "cal/timer/timer.h"
#include "kernel/kernel.h"
#include "kernel/semaphore.h"
#include "soc/global_timer.h"
#include "soc/register.h"
#include "tests/support/thread.h"
#include "tests/target/support/target_test.h"

namespace {

using namespace std::chrono_literals;

bool isNear(std::chrono::microseconds actual, std::chrono::microseconds expected, std::chrono::microseconds slack) {
    return CHECK_EQ(std::clamp(actual, expected - slack, expected + slack).count(), actual.count());
}

void raiseOnThisCore(std::uint32_t softwareInterrupt) {
    soc::write32(0xF8F01F00, 2U << 24 | softwareInterrupt);
    soc::busyWait(1us);
}

}  // namespace

TARGET_TEST(InheritanceCarriesTheHolderPastABusyTaskThroughAChainOfMutexes) {
    cal::Mutex inner("inner");
    cal::Mutex outer("outer");
    std::string order;
    {
        const test::Thread low(
            [&] {
                inner.lock();
                soc::busyWait(10ms);
                order += "low ";
                inner.unlock();
                order += "rest";
            },
            9);
        threadSleep(2);
        const test::Thread link([&] { const std::scoped_lock both(outer), nested(inner); }, 8);
        threadSleep(2);
        const test::Thread busy(
            [&] {
                soc::busyWait(50ms);
                order += "busy ";
            },
            6);
        const test::Thread high(
            [&] {
                const std::lock_guard lock(outer);
                order += "high ";
            },
            4);
    }
    CHECK_EQ(order, "low high busy rest");
}

TARGET_TEST(EqualTasksTakeTurns) {
    std::string order;
    const auto work = [&order](char name) {
        for (int step = 0; step < 3; ++step) {
            soc::busyWait(11ms);
            order += name;
        }
    };
    {
        const test::Thread first([&] { work('a'); });
        const test::Thread second([&] { work('b'); });
    }
    CHECK(order.find('b') < order.rfind('a'));
}

TARGET_TEST(TimeOutsAndTimersKeepBoardTime) {
    threadSleep(1);
    auto start = soc::uptime();
    CHECK_EQ(threadSleep(20'000), OsResult::Timeout);
    isNear(soc::uptime() - start, 20s, 200us);

    std::vector<std::chrono::microseconds> expiries;
    const auto timer = cal::Timer::create("osTimer2", [&](cal::ITimer*) { expiries.push_back(soc::uptime()); });
    timer->setPeriod(250ms);
    start = soc::uptime();
    timer->start();
    threadSleep(10'010);
    CHECK_EQ(expiries.size(), 40U);
    isNear(expiries.front() - start, 245ms, 5100us);
    isNear(expiries.back() - expiries.front(), 39 * 250ms, 200us);
}

TARGET_TEST(OnlyAMoreUrgentInterruptPreemptsAHandlerAndTasksSwitchAfterTheLast) {
    static std::string order;
    static os::Semaphore woken("woken");
    order.reserve(100);
    const test::Thread waiter(
        [] {
            CHECK_EQ(woken.wait(), os::Error::None);
            order += "task ";
        },
        0);
    const auto outer = [](void*, unsigned) {
        raiseOnThisCore(2);
        raiseOnThisCore(3);
        order += "outer ";
    };
    const auto urgent = [](void*, unsigned) {
        order += os::interruptNesting() == 2 ? "urgent " : "unnested ";
        woken.signal();
    };
    const auto equal = [](void*, unsigned) { order += "equal "; };
    gicRegisterVector(1, 10, 0, outer, nullptr);
    gicRegisterVector(2, 10, 0, equal, nullptr);
    gicRegisterVector(3, 9, 0, urgent, nullptr);
    for (const std::uint32_t id : {1, 2, 3}) {
        gicEnable(id);
    }
    raiseOnThisCore(1);
    CHECK_EQ(order, "urgent outer equal task ");
}

TARGET_TEST(TheWatchdogTimerWaitsForItsAcknowledgement) {
    volatile int expiries = 0;
    const auto timer = cal::Timer::create("watchdogTimer", [&expiries](cal::ITimer*) { expiries = expiries + 1; });
    CHECK(!timer->setPeriod(0ms) && !timer->setPeriod(13'300ms) && !timer->setMode(3));
    CHECK(timer->setPeriod(2ms) && timer->start() && !timer->start());
    soc::busyWait(21ms);
    CHECK_EQ(expiries, 10);

    timer->setMode(cal::ITimer::kManualAck);
    soc::busyWait(20ms);
    CHECK_EQ(expiries, 11);
    timer->ack();
    soc::busyWait(500us);
    CHECK_EQ(expiries, 12);
    timer->stop();
    timer->ack();
}

TARGET_TEST(MeasuresStackUseAndShareOfTheCore) {
    test::Thread worker([] {
        volatile char buffer[10'000] = {};
        for (; buffer[0] == 0; threadSleep(30)) {
            soc::busyWait(10ms);
        }
    });
    threadSleep(2500);
    const os::Task& task = threadTask(worker.handle());
    CHECK(os::stackWordsUsed(task) > 2500 && os::stackWordsUsed(task) < 2800);
    CHECK(task.statistics.usage > 2300 && task.statistics.usage < 2700);
    worker.kill();
}
