// A running middleware with all that it needs, for unit, fuzz and target tests. Link `cmb`.
//
//     test::MimNode node;
//     auto subscriber = node.mim().listen<MsgFoo>(channel, [&](const MsgFoo& foo) { ... });
//     node.mim().ship(channel, MsgFoo::make(7));
//     test::settle();
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <set>

#include "cmb/mim/mim.h"
#include "tests/support/test_log.h"

namespace test {

// Returns when the reactors have nothing left to do. Natively that is exact, since the clock waits for them.
inline void settle() {
    threadSleep(1);
}

class OneCoreScheduler final : public cal::cpudriver::ICpuScheduler {
public:
    void stop() override {}
    void invoke(std::uint16_t /*core*/, Job_T& job) override { job.function(); }
    [[nodiscard]] std::uint16_t getCoreCount() const override { return 1; }
    [[nodiscard]] std::uint16_t getCoreId() const override { return 0; }
};

class RangeInMemory final : public cmb::mim::IMimChannelRangeStorage {
public:
    explicit RangeInMemory(cmb::mim::MimChannelRange& range) : mRange(range) {}

    void store(const cmb::mim::MimChannelRange& range) override { mRange = range; }
    [[nodiscard]] cmb::mim::MimChannelRange load() const override { return mRange; }
    [[nodiscard]] std::string path() const override { return {}; }

private:
    cmb::mim::MimChannelRange& mRange;
};

struct MimSettings {
    cmb::mim::MimChannelRange privateRange{10010000, 10020000};
    cmb::Uid uid = cmb::UID_DEFAULT_NODE;
    std::set<std::uint32_t> blackList{100, 102};
    std::set<std::uint32_t> whiteList{119, 280};
    std::uint32_t transmissions = 3;
    std::chrono::microseconds subscriberLimit{0};
    cc::syslog::Level logLevel = cc::syslog::kLevelWarning;
    cal::cpudriver::ICpuScheduler* scheduler = nullptr;
    bool start = true;
};

class MimNode {
public:
    static constexpr std::chrono::milliseconds kRouteTimeout{10000};

    explicit MimNode(MimSettings settings = {})
        : mSettings(std::move(settings)),
          mLog(mSettings.logLevel),
          mMim(logger(), mSettings.scheduler != nullptr ? *mSettings.scheduler : mOneCore, mExitHandler,
               std::make_unique<RangeInMemory>(mSettings.privateRange), mSettings.blackList, mSettings.whiteList,
               mSettings.uid, "mim", kRouteTimeout, mSettings.transmissions, mSettings.subscriberLimit,
               cmb::ams::WatchdogHandler::Watchdog(), [this](int) { ++mRestarts; }) {
        if (mSettings.start) {
            mMim.start();
        }
    }

    cmb::mim::IMim& mim() { return mMim; }
    cmb::async::AsyncTimerProvider& timers() { return mTimers; }
    cal::cpudriver::ExitHandler& exitHandler() { return mExitHandler; }
    Log& log() { return mLog; }
    std::shared_ptr<cc::syslog::ILogger> logger() { return mLog.syslog().getLogger("mim"); }
    [[nodiscard]] const cmb::Uid& uid() const { return mSettings.uid; }
    [[nodiscard]] cmb::mim::MimChannelRange storedRange() const { return mSettings.privateRange; }
    [[nodiscard]] int restarts() const { return mRestarts; }

    // Runs `function` on the reactor thread after all that is queued, waits for it, and passes its exception on.
    void onReactor(const std::function<void()>& function) {
        cmb::hostinfra::Semaphore done(0, "onReactor");
        std::exception_ptr error;
        const auto invoker = mMim.createInvoker("onReactor", [&] {
            try {
                function();
            } catch (...) {
                error = std::current_exception();
            }
            done.signal();
        });
        invoker->wake();
        done.wait();
        if (error) {
            std::rethrow_exception(error);
        }
    }

private:
    MimSettings mSettings;
    Log mLog;
    OneCoreScheduler mOneCore;
    cal::cpudriver::ExitHandlerRegistered mExitHandler;
    int mRestarts = 0;
    cmb::mim::Mim mMim;
    cmb::async::AsyncTimerProvider mTimers{mMim};
};

}  // namespace test
