// The whole cost of one small message, with the settings of fallback mode: making it, shipping it, switching to the
// reactor, calling the subscriber, destroying it, and switching back.
#include <cstdio>

#include "cal/cpudriver/cpu_driver.h"
#include "tests/support/mim_node.h"
#include "tests/support/thread.h"
#include "tests/target/support/target_test.h"

namespace {

using cmb::mim::UintMessage;

constexpr std::uint32_t kMessages = 10000;

double microsecondsPerMessage(cmb::mim::IMim& mim) {
    const auto channel = mim.allocChannel("measured");
    std::uint32_t delivered = 0;
    const auto subscriber =
        mim.listen<UintMessage>(channel, [&](const UintMessage& message) { delivered += message.value; });
    std::chrono::microseconds duration{};
    // Below the reactor, so that every message is delivered before the next is made.
    test::Thread([&] {
        mim.ship(channel);
        const auto start = soc::uptime();
        for (std::uint32_t i = 0; i < kMessages; ++i) {
            mim.ship(channel, UintMessage::make(1));
        }
        duration = soc::uptime() - start;
    }).join();
    CHECK_EQ(delivered, kMessages);
    return static_cast<double>(duration.count()) / kMessages;
}

}  // namespace

TARGET_TEST(Dispatch) {
    test::Log log;
    cal::cpudriver::ExitHandler exitHandler;
    cal::cpudriver::CpuDriver cpu(log.syslog().getLogger("CpuDrv"), exitHandler, 1, 100);
    test::MimNode node({.subscriberLimit = std::chrono::microseconds(1500),
                        .logLevel = cc::syslog::kLevelInfo,
                        .scheduler = &cpu.scheduler()});
    std::printf("with one channel: %.2f\n", microsecondsPerMessage(node.mim()));

    std::vector<std::unique_ptr<cmb::mim::ISubscriber>> others;
    for (std::uint32_t id = 1; id <= 10000; ++id) {
        others.push_back(node.mim().listen<void>(node.mim().allocChannel(id, "other"), [] {}));
    }
    std::printf("with many channels: %.2f\n", microsecondsPerMessage(node.mim()));
}
