/*
 * Tests the timers, the notifier and the background jobs that run functions away from the calling
 * task. Timer and notifier functions run on the node's reactor, so several tests keep the reactor
 * busy on purpose to line up expiries and calls in a fixed order. The functions add to one atomic
 * counter in the fixture, and each check reads and resets it.
 */
#include "cmb/async/background_job.h"
#include "cmb/async/polled_mim_notifier.h"
#include "tests/support/mim_node.h"
#include "tests/unit/cmb/matchers.h"

namespace cmb::async {
namespace {

using namespace std::chrono_literals;
using test::settle;
using test::throwsText;

class Async : public testing::Test {
protected:
    int firedWithin(int milliseconds) {
        threadSleep(milliseconds);
        settle();
        // Resets the counter while reading it, so each expectation sees only what fired since the
        // one before.
        return fired.exchange(0);
    }

    test::MimNode node;
    std::atomic<int> fired{0};
    // Declared last, so the timer is destroyed before the counter that its function changes and
    // before the node that runs it.
    std::unique_ptr<IAsyncTimer> timer = node.timers().create("timer", [this] { ++fired; });
};

TEST_F(Async, TimerFiresOnceOrPeriodically) {
    timer->start(100ms);
    EXPECT_EQ(firedWithin(85), 0);
    EXPECT_TRUE(timer->isRunning());
    EXPECT_EQ(firedWithin(1000), 1);
    EXPECT_FALSE(timer->isRunning());

    timer->start(0ms, 50ms);
    EXPECT_EQ(firedWithin(1), 1);
    // After the immediate first expiry, a period of 50ms gives ten more in 500ms.
    EXPECT_EQ(firedWithin(500), 10);
    timer->stop();
    EXPECT_EQ(firedWithin(500), 0);
}

TEST_F(Async, ARefusedStartLeavesTheTimerStopped) {
    timer->start(86400000ms);
    // The limit itself was accepted above. One millisecond more is refused, and the refusal also
    // stops the run that was already going.
    EXPECT_THAT([&] { timer->start(86400001ms); }, throwsText<std::invalid_argument>("timer delay too big"));
    EXPECT_FALSE(timer->isRunning());
    EXPECT_THAT([&] { timer->start(10ms, 86400001ms); }, throwsText<std::invalid_argument>("timer delay too big"));
    EXPECT_THAT([&] { timer->start(10ms, 0ms); }, throwsText<std::invalid_argument>("timer period zero"));
}

TEST_F(Async, AnExpiryThatIsAlreadyQueuedDoesNotSurviveAStopOrARestart) {
    const auto expireWhileTheReactorIsBusy = [&](const std::function<void()>& then) {
        node.onReactor([&] {
            timer->start(10ms);
            // The timer expires after 10ms while the reactor is still held here, so its expiry
            // waits in the queue when then() runs.
            threadSleep(30);
            then();
        });
    };
    expireWhileTheReactorIsBusy([&] { timer->stop(); });
    EXPECT_EQ(firedWithin(100), 0);
    expireWhileTheReactorIsBusy([&] { timer->start(200ms); });
    // The old expiry must not count for the new start: nothing fires within 150ms, and the one at
    // 200ms falls into the next check.
    EXPECT_EQ(firedWithin(150), 0);
    EXPECT_EQ(firedWithin(100), 1);
}

TEST_F(Async, ATimersFunctionMayRestartAndDestroyIt) {
    // The text of 100 characters lives on the heap. Reading it after the timer is gone shows that
    // the function outlives the timer that it destroys.
    timer = node.timers().create("self", [this, text = std::string(100, 'x')] {
        if (++fired < 3) {
            timer->start(10ms);
        } else {
            timer = nullptr;
            EXPECT_EQ(text.size(), 100U);
        }
    });
    node.onReactor([&] { timer->start(10ms); });
    EXPECT_EQ(firedWithin(100), 3);
}

TEST_F(Async, AnotherTaskMayStartAndStopATimerWhoseFunctionWaitsForIt) {
    hostinfra::Mutex shared("shared");
    timer = node.timers().create("waits", [&] {
        const std::lock_guard lock(shared);
        ++fired;
    });
    {
        const std::lock_guard lock(shared);
        // The timer's function now blocks on the mutex held here. If start() or stop() waited for
        // it, both tasks would hang. Only the blocked call counts in the end, as the second start
        // is stopped in time.
        timer->start(0ms);
        settle();
        timer->start(10ms);
        timer->stop();
        EXPECT_FALSE(timer->isRunning());
    }
    EXPECT_EQ(firedWithin(100), 1);
}

TEST_F(Async, TimersAndNotifiersGetThroughAFullQueue) {
    PolledMimNotifier notifier(node.mim(), "notifier");
    const auto listener = notifier.setListener([&] { fired += 10; });
    const auto ballast = node.mim().allocChannel("ballast");
    node.onReactor([&] {
        // Filling the queue from the reactor itself keeps it full, because nothing is taken out
        // until this function returns. The notifier then adds 10 and the timer 1.
        while (node.mim().getQueueSize() < node.mim().getQueueCapacity()) {
            node.mim().ship(ballast);
        }
        notifier.request();
        notifier.ready();
        timer->start(10ms);
        threadSleep(30);
    });
    EXPECT_EQ(firedWithin(1), 11);
}

TEST_F(Async, NotifierFiresOnceForEachPairOfRequestAndReady) {
    PolledMimNotifier notifier(node.mim(), "notifier");
    // The second listener replaces this one, so a count of 100 would show that it was still
    // called.
    const auto replaced = notifier.setListener([&] { fired += 100; });
    const auto listener = notifier.setListener([&] { ++fired; });
    notifier.request();
    EXPECT_EQ(firedWithin(1), 0);
    notifier.ready();
    EXPECT_EQ(firedWithin(1), 1);
    // Both calls together leave at most one ready pending, so the two requests that follow fire
    // only once.
    notifier.ready();
    notifier.ready();
    EXPECT_EQ(firedWithin(1), 0);
    notifier.request();
    notifier.request();
    EXPECT_EQ(firedWithin(1), 1);
}

TEST_F(Async, BackgroundJobHandsOverItsValueOrItsExceptionOnce) {
    // Capturing a unique_ptr requires that the job can be moved without being copied.
    auto value = startBackgroundJob(
        node.logger(), [number = std::make_unique<int>(7)] { return *number; }, "value");
    EXPECT_EQ(value.get(), 7);
    EXPECT_EQ(value.get(), 7);

    auto failure = startBackgroundJob(
        node.logger(), [] { throw std::range_error("failed"); }, "failure");
    EXPECT_THROW(failure.get(), std::range_error);
    // The exception is handed over once, so a second get() is quiet, whereas a value can be read
    // again.
    EXPECT_NO_THROW(failure.get());

    failure = {};
    EXPECT_THAT([&] { failure.get(); }, throwsText<std::runtime_error>("Invalid BackgroundJob Result"));
}

TEST_F(Async, DroppingAResultWaitsForTheJob) {
    const auto slow = [&] {
        threadSleep(500);
        ++fired;
    };
    // The result is destroyed at the end of this statement, which must last until the job is done,
    // since the job refers to locals and to the fixture.
    static_cast<void>(startBackgroundJob(node.logger(), slow, "slow"));
    EXPECT_EQ(fired, 1);
}

}  // namespace
}  // namespace cmb::async
