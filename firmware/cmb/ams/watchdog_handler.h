// Thread supervision: a supervised thread shows in two flags whether it is idle and whether it makes progress.
// The boot loader runs no pass that reads them.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <utility>

#include "cc/syslog/logger.h"
#include "cmb/hostinfra/mutex.h"

namespace cmb::ams {

class WatchdogHandler {
public:
    struct WatchdogData {
        std::string name;
        // For a supervisor to set; the thread clears it at every sign of life.
        std::atomic<bool> progress{false};
        std::atomic<bool> idle{false};
    };

    // The supervised thread's end. Any thread may report; a moved-from handle may only be destroyed.
    class Watchdog {
    public:
        explicit Watchdog(std::shared_ptr<WatchdogData> data = std::make_shared<WatchdogData>())
            : mData(std::move(data)) {}
        Watchdog(Watchdog&&) noexcept = default;

        ~Watchdog() {
            if (mData) {
                mData->idle = true;
            }
        }

        void reportBusy() { report(false); }
        void reportIdle() { report(true); }

        // For whoever hands the thread work: this must not hide that a busy thread is stuck.
        void reportWoken() {
            if (mData->idle) {
                reportBusy();
            }
        }

    private:
        void report(bool idle) {
            mData->progress = false;
            mData->idle = idle;
        }

        std::shared_ptr<WatchdogData> mData;
    };

    using Clock = std::function<std::chrono::microseconds()>;

    WatchdogHandler(std::shared_ptr<cc::syslog::ILogger> logger, Clock clock)
        : mLogger(std::move(logger)), mClock(std::move(clock)) {}

private:
    std::shared_ptr<cc::syslog::ILogger> mLogger;
    Clock mClock;
    std::list<std::weak_ptr<WatchdogData>> mWatchdogs;
    hostinfra::Mutex mListMutex{"WatchdogHandler::mListMutex"};
};

}  // namespace cmb::ams
