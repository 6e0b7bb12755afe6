#include <cstdio>

#include "cal/cpudriver/cpu_driver.h"
#include "tests/support/mim_scenarios.h"
#include "tests/target/support/target_test.h"

namespace {

std::size_t heapAtRest() {
    threadSleep(50);
    return test::heapInUse();
}

}  // namespace

TARGET_TEST(TypeIdsAreThePublishedOnes) {
    CHECK_EQ(test::wrongTypeIds(), "");
}

TARGET_TEST(StressKeepsEachSendersOrderAndFiresNothingThatWasStopped) {
    test::MimNode node;
    const auto run = [&] {
        const test::MimStress stress(node);
        CHECK_EQ(stress.deliveredInOrder.load(), stress.kThreads * stress.kMessagesEach);
        CHECK_EQ(stress.lateCalls.load(), 0U);
        CHECK(stress.fullQueues > 0);
        CHECK(stress.expiries > 0);
    };
    run();
    const std::size_t baseline = heapAtRest();
    run();
    CHECK_EQ(heapAtRest(), baseline);
}

TARGET_TEST(AHostilePeerCausesNoGrowth) {
    test::MimNode node;
    test::HostileMaster master(node);
    CHECK(master.flood(200));
    const std::size_t baseline = heapAtRest();
    CHECK(master.flood(2000));
    // The same objects now lie in other blocks, and the allocator leaves a few bytes over in some.
    CHECK(heapAtRest() < baseline + 1000);
}

// Any use of the heap on core 1 would be a fatal stop.
TARGET_TEST(Core1ShipsUntilTheQueueIsFull) {
    test::Log log;
    cal::cpudriver::ExitHandler exitHandler;
    cal::cpudriver::CpuDriver cpu(log.syslog().getLogger("CpuDrv"), exitHandler, 2, 1000);
    test::MimNode node({.scheduler = &cpu.scheduler(), .start = false});
    const auto channel = node.mim().allocChannel("from core 1");
    std::atomic<unsigned> delivered = 0;
    const auto subscriber = node.mim().listen<void>(channel, [&] { ++delivered; });

    cal::cpudriver::ICpuScheduler::Job_T job{[&] {
        for (int i = 0; i < 600; ++i) {
            node.mim().ship(channel);
        }
    }};
    log.takeLines();
    cpu.scheduler().invoke(1, job);
    threadSleep(50);
    const auto lines = log.takeLines();
    CHECK(lines.size() == 1 && lines[0].ends_with(" Failed: Mim Message queue full!"));

    node.mim().start();
    threadSleep(50);
    CHECK_EQ(delivered.load(), 512U);

    job.function = [&] { node.mim().ship(channel); };
    cpu.scheduler().invoke(1, job);
    threadSleep(5);
    CHECK_EQ(delivered.load(), 513U);
}
