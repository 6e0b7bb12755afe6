/*
 * Drives the message reactor of a test node and compares what its subscribers did with what was
 * shipped. Callbacks run on the reactor's thread and append to one shared trace string, so a test
 * ships, lets the node settle and then reads and empties the trace. Further tests fill the queue
 * of a reactor that has not started, build a reactor by hand around its watchdog flags, and feed
 * the slow-call reporter directly.
 */
#include "board/fatal.h"
#include "cmb/syslog/micro_syslog_service.h"
#include "tests/support/console_text.h"
#include "tests/support/mim_node.h"
#include "tests/unit/cmb/matchers.h"

namespace cmb::mim {
namespace {

using namespace std::chrono_literals;
using test::settle;
using test::throwsText;
using testing::ElementsAre;

struct Other : Message<Other> {
    static constexpr std::string_view kTypeName = "test::Other";
};

// The callbacks write trace on the reactor's thread and the tests read it from their own without a
// lock, so a test must settle, or wait for the callback in some other way, before it looks.
class Reactor : public testing::Test {
protected:
    explicit Reactor(test::MimSettings settings = {}) : node(std::move(settings)) {}

    std::unique_ptr<ISubscriber> record(const std::string& name) {
        return mim.listen<UintMessage>(
            channel, [this, name](const UintMessage& message) { trace += cc::concat(name, message.value, " "); });
    }

    std::string takeTrace() {
        settle();
        return std::exchange(trace, {});
    }

    test::MimNode node;
    IMim& mim = node.mim();
    ChannelPtr channel = mim.allocChannel("topic");
    std::string trace;
};

TEST_F(Reactor, DeliversByTypeInShippingAndSubscriptionOrder) {
    EXPECT_EQ(channel->id(), 10010002U);
    const auto a = record("a");
    const auto events = mim.listen<void>(channel, [&] { trace += mim.isCurrentThreadMimThread() ? "event " : "?"; });
    const auto b = record("b");
    mim.ship(channel, UintMessage::make(1));
    mim.ship(channel, Other::make());
    mim.ship(channel);
    mim.ship(mim.allocChannel("elsewhere"), UintMessage::make(2));
    // A shipment to no channel is dropped without a throw: 3 is missing from the trace, as are 2,
    // which went to another channel, and Other, whose type nobody listens for.
    mim.ship(nullptr, UintMessage::make(3));
    mim.ship(channel, UintMessage::make(4));
    EXPECT_EQ(takeTrace(), "a1 b1 event a4 b4 ");
    EXPECT_FALSE(mim.isCurrentThreadMimThread());
    EXPECT_THROW(mim.subscribe(mim.allocChannel(0, ""), *a), std::runtime_error);
}

TEST_F(Reactor, ASubscriberMayLeaveFromItsOwnCallbackAndComeBack) {
    std::unique_ptr<ISubscriber> once = mim.listen<void>(channel, [&] {
        trace += "once ";
        once->unsubscribe();
    });
    std::unique_ptr<ISubscriber> last = mim.listen<void>(channel, [&] {
        // The callback gives its own subscriber away and still appends afterwards, so the closure
        // has to live until the call returns.
        mim.unsubscribe(std::move(last));
        trace += "last ";
    });
    mim.ship(channel);
    mim.ship(channel);
    EXPECT_EQ(takeTrace(), "once last ");

    mim.subscribe(channel, *once);
    mim.ship(channel);
    EXPECT_EQ(takeTrace(), "once ");
    EXPECT_EQ(channel.use_count(), 1);
}

TEST_F(Reactor, UnsubscribingWaitsForARunningCallback) {
    auto slow = mim.listen<void>(channel, [&] {
        threadSleep(100);
        trace += "finished";
    });
    mim.ship(channel);
    settle();
    // The reset itself has to block until the callback returns, since trace is read right after it
    // with no further settle.
    slow = nullptr;
    EXPECT_EQ(trace, "finished");
}

TEST_F(Reactor, AnInvokerRunsOncePerCallAndResetDropsWhatIsQueued) {
    const auto invoker = mim.createInvoker("job", [&] { trace += "x"; });
    // On the reactor's own thread nothing is delivered between these calls, so the reset finds the
    // first job still queued. Three invokes less the dropped one leave xx.
    node.onReactor([&] {
        invoker->invoke();
        invoker->reset();
        invoker->invoke();
        invoker->invoke();
    });
    EXPECT_EQ(takeTrace(), "xx");
    invoker->deleteSubscriber();
    invoker->invoke();
    EXPECT_EQ(takeTrace(), "");
}

TEST_F(Reactor, StoresANewPrivateRangeForTheNextStart) {
    const MimChannelRange current = mim.getPrivateRange();
    // A range must hold more than 100 ids. The first one here is half-open and holds exactly 100,
    // so it is refused, while the 101 ids further down are accepted. The other two are empty and
    // reversed.
    for (const MimChannelRange bad :
         {MimChannelRange{20000000, 20000100}, {20000000, 20000000}, {20001000, 20000000}}) {
        EXPECT_THAT([&] { mim.setPrivateRange(bad); },
                    throwsText<std::invalid_argument>("Mim::setPrivateRange Invalid! " + bad.str()));
    }
    mim.setPrivateRange(current);
    EXPECT_EQ(node.restarts(), 0);

    mim.setPrivateRange({20000000, 20000101});
    EXPECT_EQ(node.storedRange().str(), "MimChannelRange[20000000-20000101[");
    EXPECT_EQ(node.restarts(), 1);
    EXPECT_EQ(mim.getPrivateRange(), current);
}

TEST_F(Reactor, KnowsWhichMessagesAreRegistered) {
    EXPECT_FALSE(mim.isMessageRegistered(Other::typeId()));
    mim.registerMessage<Other>();
    EXPECT_TRUE(mim.isMessageRegistered(Other::typeId()));
}

TEST_F(Reactor, ASubscriberThatThrowsEndsInTheFatalStopWithBothDumps) {
    const auto fail = [&] {
        std::set_terminate(local_abort);
        test::ConsoleText console;
        const MicroSyslogService syslog("SyslogService", mim, node.log().syslog(), node.exitHandler(), console);
        const auto thrower = mim.listen<UintMessage>(channel, [&](const UintMessage&) {
            // Shipped from inside the callback, this message is still queued when the exception
            // ends the process, which gives the dump its one queue entry.
            mim.ship(channel, Other::make());
            throw std::runtime_error("boom");
        });
        mim.ship(channel, UintMessage::make(1));
        settle();
    };
    EXPECT_DEATH(
        fail(),
        "\\*\\* MimReactor:\r\nCurrent: ch 10010002 N3cmb3mim11UintMessageE\r\nMsgQueue: size 1 highwater 1\r\n"
        " - 10010002 \t'topic'\t.*OtherE \t\r\n\\*\\* MimReactor end\r\n\\*\\* Syslog:.*"
        "\\[8\\] mim: UNHANDLED EXCEPTION in Subscriber<cmb::mim::UintMessage> ch=10010002: chdscr='topic'.*"
        "\\[8\\] mim: call stack: std::runtime_error, what: 'boom'.*"
        "UNHANDLED EXCEPTION in thread 'mimReactor'.*\\*\\* Syslog dump end");
}

// Destruction waits for a running callback, and that wait could not end from inside the callback
// itself. Handing the subscriber to unsubscribe is the way that works there.
TEST_F(Reactor, DestroyingASubscriberInItsOwnCallbackIsFatal) {
    std::unique_ptr<ISubscriber> subscriber = mim.listen<void>(channel, [&] { subscriber = nullptr; });
    EXPECT_DEATH((mim.ship(channel), settle()), "ABORT CALLED");
}

class StoppedReactor : public Reactor {
protected:
    StoppedReactor() : Reactor({.start = false}) {}
};

TEST_F(StoppedReactor, AFullQueueRefusesShipmentsButKeepsWakeUpsPending) {
    std::uint32_t next = 0;
    const auto counter = mim.listen<UintMessage>(channel, [&](const UintMessage& m) { EXPECT_EQ(m.value, next++); });
    const auto invoker = mim.createInvoker("job", [&] { trace += cc::concat("woken after ", next); });
    for (std::uint32_t i = 0; i < 512; ++i) {
        mim.ship(channel, UintMessage::make(i));
    }
    // The 512 messages have filled the queue, so an event fails too, and so does invoke, which
    // needs a place in it. wake needs none: its two calls merge into one run after all the
    // messages.
    EXPECT_THAT([&] { mim.ship(channel); }, throwsText<std::runtime_error>(" Failed: Mim Message queue full!"));
    EXPECT_THROW(invoker->invoke(), std::runtime_error);
    invoker->wake();
    invoker->wake();
    auto token = std::make_shared<int>();
    mim.unsubscribe(mim.listen<void>(channel, [token] {}));

    mim.start();
    EXPECT_EQ(takeTrace(), "woken after 512");
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_EQ(mim.getQueueSize(), 0U);
    EXPECT_EQ(mim.getQueueHighWater(), 512U);
}

TEST(ReactorWatchdog, ShowsIdleOnlyWhileThereIsNoWork) {
    test::Log log;
    const auto logger = log.syslog().getLogger("mim");
    test::OneCoreScheduler scheduler;
    cal::cpudriver::ExitHandler exitHandler;
    MimChannelProvider channels(logger, {10010000, 10020000});
    MsgQueue queue(*logger);
    const auto flags = std::make_shared<ams::WatchdogHandler::WatchdogData>();
    MimReactor reactor(logger, exitHandler, queue, channels, "mim", scheduler, ams::WatchdogHandler::Watchdog(flags),
                       0us);
    Subscriber<void> slow([] { threadSleep(100); });
    const ChannelPtr channel = channels.allocChannel("topic");
    reactor.subscribe(channel, slow);
    reactor.start();
    settle();
    EXPECT_TRUE(flags->idle);

    queue.ship(channel);
    settle();
    // Set by hand while the first callback still sleeps. Shipping must not clear it; that is left
    // to the reactor when it gets on with its work.
    flags->progress = true;
    queue.ship(channel);
    EXPECT_FALSE(flags->idle);
    EXPECT_TRUE(flags->progress) << "more work must not hide that the reactor is stuck";
    threadSleep(300);
    EXPECT_TRUE(flags->idle);
    EXPECT_FALSE(flags->progress);
}

TEST(SlowCalls, AreReportedElevenInARowAndThenOnlyCounted) {
    test::Log log;
    const auto logger = log.syslog().getLogger("mim");
    SlowCallReporter reporter(*logger, 1500us);
    // The description is longer than a log line takes: the pattern goes from the d's straight to
    // the limit, with no closing quote.
    const MsgQueue::Entry entry{std::make_shared<MimChannel>(7, std::string(200, 'd')), nullptr};
    const auto judge = [&](int calls, std::uint64_t ticks) {
        for (int i = 0; i < calls; ++i) {
            reporter.judge(entry, ticks);
        }
        return log.takeLines();
    };
    const auto report = testing::MatchesRegex("Watchdog: Timeout! Subscriber<void> ch=7: chdscr='d+ 1500us");

    // 487500 ticks still count as within 1500us, at 325 ticks to the microsecond. One tick more is
    // too slow.
    EXPECT_THAT(judge(1, 487500), testing::IsEmpty());
    // Of these 210 slow calls 11 are logged and 199 counted. The next slow call logs that count
    // and then itself.
    EXPECT_THAT(judge(11 + 199, 487501), testing::AllOf(testing::SizeIs(11), testing::Each(report)));
    EXPECT_THAT(judge(1, 487501), ElementsAre("Watchdog: 199 additional timeout messages suppressed", report));
}

TEST(SlowCalls, AreTimedByTheReactor) {
    test::MimNode node({.subscriberLimit = 1500us});
    // Work given to onReactor runs as an invoker's callback, so it is timed like a subscriber and
    // named by the invoker's channel.
    node.onReactor([] { threadSleep(3); });
    settle();
    EXPECT_THAT(node.log().takeLines(), ElementsAre(testing::HasSubstr("chdscr='onReactor:InvokerCh' ")));
}

}  // namespace
}  // namespace cmb::mim
