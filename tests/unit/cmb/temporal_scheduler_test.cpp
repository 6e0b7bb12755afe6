/*
 * Drives the scheduler one tick at a time and compares what ran as text. Each component appends
 * its name to a shared trace. tick() returns the set of queues that are due and execute() runs
 * that set, so a test can keep a set back to imitate a tick that was preempted. The profiling
 * tests also lend the scheduler a log whose clock only counts its calls, which makes every time
 * stamp predictable.
 */
#include "cmb/temporal/temporal_scheduler.h"

#include <deque>

#include "tests/support/test_log.h"
#include "tests/unit/cmb/matchers.h"

namespace cmb::temporal {
namespace {

using testing::ElementsAre;

class Temporal : public testing::Test {
protected:
    struct Writer : ITemporalRunnable {
        Writer(std::string& into, const std::string& name) : trace(into), component(name, this) {}

        void run(std::uint32_t argument) override {
            trace += component.getName() + (argument != 0 ? std::to_string(argument) : "");
        }

        std::string& trace;
        TemporalStreamComponent component;
    };

    ITemporalComponent* component(const std::string& name) { return &writers.emplace_back(trace, name).component; }

    void addQueue(std::uint32_t id, const std::string& name, QueueTiming timing) {
        scheduler.CreateExecutionQueue(id, TQueueState::Enabled, timing.period, timing.offset, timing.window,
                                       timing.priority, std::vector{component(name)});
    }

    // What ran, with a dot after each tick.
    std::string run(int ticks) {
        for (int i = 0; i < ticks; ++i) {
            scheduler.execute(scheduler.tick());
            trace += ".";
        }
        // Emptying the trace here lets each expectation see only what was written since the
        // previous call.
        return std::exchange(trace, {});
    }

    std::string trace;
    // A deque leaves its elements in place when it grows. In a vector the Writers would move, and
    // the component pointers held by the scheduler would dangle. Being declared before the
    // scheduler, they also outlive it.
    std::deque<Writer> writers;
    test::Log log;
    TemporalScheduler scheduler{log.syslog().getLogger("TScheduler")};
};

TEST_F(Temporal, RunsQueuesByPeriodThenPriorityWithinTheirWindows) {
    addQueue(0, "w", {.period = 2, .offset = 1, .window = 2, .priority = 2});
    addQueue(1, "b", {.period = 2, .priority = 1});
    addQueue(63, "a", {.period = 1});
    scheduler.Start();
    // w has a cycle of period * (window + 1) = 6 ticks and runs in slot 1 of it, so at ticks 2 and
    // 8. It follows b because of its higher priority number, although its id is lower.
    EXPECT_EQ(run(10), "ab.a.abw.a.ab.a.ab.a.abw.a.");

    scheduler.setQueueState(1, TQueueState::Disabled);
    EXPECT_EQ(run(3), "a.a.a.");
    scheduler.setQueueState(1, TQueueState::Enabled);
    EXPECT_EQ(run(2), "a.abw.");

    scheduler.Stop();
    // Once stopped, the schedule stands still, so both ticks repeat the set of tick 14.
    EXPECT_EQ(run(2), "abw.abw.");
}

TEST_F(Temporal, RunsTheActiveGroupWithItsArgument) {
    scheduler.Start();
    EXPECT_EQ(run(1), ".");
    scheduler.CreateExecutionQueue(0, TQueueState::Enabled, 1, 0, 0, 0, std::vector<TemporalGroup>{});
    scheduler.CreateExecutionQueue(1, TQueueState::Enabled, 1, 0, 0, 0,
                                   {TemporalGroup{0, {component("a")}}, {1, {component("p")}, {component("s")}}});
    // Group 0 is active at first, and its argument of 0 is not printed by the Writer.
    EXPECT_EQ(run(1), "a.");
    scheduler.setGroupToRun(1, 1);
    scheduler.setActiveConfigIndex(1, 7);
    EXPECT_EQ(run(1), "p7s7.");
}

TEST_F(Temporal, ALateQueueHoldsBackThoseAfterIt) {
    addQueue(0, "a", {.period = 1});
    addQueue(1, "b", {.period = 2, .offset = 1, .window = 1});
    scheduler.Start();
    // Tick 0 is taken but not run, so a is still pending at ticks 1 and 2 and overruns twice. b
    // falls due at tick 2 and has to wait behind it.
    const QueueSet preempted = scheduler.tick();
    EXPECT_EQ(run(2), "..");
    EXPECT_EQ(scheduler.getConsecutiveOverruns(0), 2U);
    EXPECT_TRUE(scheduler.isQueueLate(1));
    EXPECT_EQ(scheduler.takeNewOverruns(1), 1U);
    EXPECT_EQ(scheduler.takeNewOverruns(1), 0U);

    scheduler.execute(preempted);
    // The first a belongs to tick 0, the second to tick 3. Catching up clears the consecutive
    // count but not the total.
    EXPECT_EQ(run(1), "aa.");
    EXPECT_FALSE(scheduler.isQueueLate(0));
    EXPECT_EQ(scheduler.getConsecutiveOverruns(0), 0U);
    EXPECT_EQ(scheduler.getOverrunCounter(0), 2U);
}

TEST_F(Temporal, ScalesAllButTheFirstQueueAndKeepsThemInPhase) {
    addQueue(0, "", {.period = 1});
    scheduler.setCycleRatio(0);
    addQueue(1, "m", {.period = 2});
    addQueue(2, "L", {.period = 4});
    scheduler.Start();
    EXPECT_EQ(run(2), "mL..");
    EXPECT_THROW(scheduler.setCycleRatio(0), std::runtime_error);

    scheduler.setCycleRatio(4);
    // Ratio 4 turns the periods 2 and 4 into 4 and 8, and ratio 1 below turns them into 1 and 2.
    // Each L still coincides with an m.
    EXPECT_EQ(run(13), "m....mL....m....mL.");
    EXPECT_EQ(scheduler.getQueueTiming(0).period, 1U);
    EXPECT_EQ(scheduler.getLongestPeriod(), 8U);

    scheduler.setCycleRatio(1);
    EXPECT_EQ(run(4), ".m.mL.m.");
}

TEST_F(Temporal, RefusesBadQueuesAndKeepsNone) {
    addQueue(5, "a", {});
    EXPECT_THAT([&] { addQueue(5, "b", {}); }, test::throwsText<std::range_error>("TemporalQueue already found: 5"));
    // Valid ids end at 63. The list of ids at the end shows that no refused queue was left behind.
    EXPECT_THROW(addQueue(64, "b", {}), std::out_of_range);
    EXPECT_THROW(addQueue(6, "b", {.period = 0}), std::invalid_argument);
    EXPECT_THROW(scheduler.setGroupToRun(5, 1), std::runtime_error);
    EXPECT_THAT([&] { scheduler.setGroupToRun(4, 0); }, test::throwsText<std::out_of_range>("map::at"));
    EXPECT_THAT(scheduler.getQueueIds(), ElementsAre(5));
}

class Profiling : public Temporal, public cc::IResourceOwner {
protected:
    static std::uint32_t clock() {
        static std::uint32_t time = 0;
        return ++time;
    }

    Profiling() {
        addQueue(9, "untimed", {});
        addQueue(3, "a", {.priority = 1});
        scheduler.Start();
        record.ticks = {clock, std::vector<TemporalProfilingLog::Tick>(2)};
        record.queues.push_back({{clock, std::vector<std::uint32_t>(8)}, {clock, {{}}}});
    }

    // The pointer's deleter calls release() with the id, so released shows when each loan ended.
    ProfilingLogPtr lend(std::int16_t id) { return {&record, {this, id}}; }
    void release(std::int16_t id) override { released.push_back(id); }

    // The scheduler sits in the base class and is destroyed after these members, so a test has to
    // take the log back before it ends.
    TemporalProfilingLog record;
    std::vector<int> released;
};

TEST_F(Profiling, FillsTheLentLogAndHandsItBackAfterTheNextExecution) {
    EXPECT_EQ(scheduler.setProfilingLog(lend(1)), nullptr);
    // A second log is refused and returned. Its temporary dies at the end of this statement, which
    // is why 2 is released before 1.
    EXPECT_NE(scheduler.setProfilingLog(lend(2)), nullptr);
    const std::uint32_t t = clock();
    run(1);
    EXPECT_EQ(record.ticks.ring[0].start, t + 1);
    EXPECT_THAT(record.queues[0].components.ring, ElementsAre(t + 2, t + 3, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(record.queues[0].groups.ring[0].time, t + 4);
    EXPECT_EQ(record.ticks.ring[0].end, t + 5);

    run(1);
    EXPECT_EQ(scheduler.getProfilingState(), ProfilingState::Recording);
    run(1);
    // The tick ring has two slots: two ticks just fill it, and the third overwrites the first.
    EXPECT_EQ(scheduler.getProfilingState(), ProfilingState::Wrapped);

    scheduler.stopProfiling();
    EXPECT_EQ(scheduler.takeProfilingLog(), nullptr);
    run(1);
    EXPECT_EQ(scheduler.takeProfilingLog().get(), &record);
    // Three recorded ticks with two stamps each. The run after stopProfiling() added none.
    EXPECT_EQ(record.queues[0].components.next, 6U);
    EXPECT_EQ(scheduler.getProfilingState(), ProfilingState::Idle);
    EXPECT_THAT(released, ElementsAre(2, 1));
}

TEST_F(Profiling, GivesUpWhenTicksPreemptEachOtherTooDeeply) {
    ASSERT_EQ(scheduler.setProfilingLog(lend(1)), nullptr);
    log.takeLines();
    std::vector<QueueSet> inFlight;
    while (inFlight.size() < 51) {
        inFlight.push_back(scheduler.tick());
    }
    EXPECT_THAT(log.takeLines(), ElementsAre("profiling: Preemption level err on 0"));
    // The newest set finishes first, as it would with real preemption.
    for (; !inFlight.empty(); inFlight.pop_back()) {
        scheduler.execute(inFlight.back());
    }
    run(1);
    ASSERT_NE(scheduler.takeProfilingLog(), nullptr);
    EXPECT_FALSE(record.ticks.full);
    EXPECT_EQ(record.ticks.next, 0U);
}

}  // namespace
}  // namespace cmb::temporal
