// The part of a `Thread` that the running OS thread refers to, and so must not move.
#pragma once

#include "cal/kernel/os.h"
#include "cmb/hostinfra/mutex.h"
#include "cmb/hostinfra/semaphore.h"
#include "cmb/hostinfra/thread.h"

namespace cmb::hostinfra {

class ThreadLaunchPad {
public:
    ThreadLaunchPad(std::shared_ptr<cc::syslog::ILogger> logger, const Thread::Config& config,
                    std::function<void()> function);
    ~ThreadLaunchPad();

    void join();

    [[nodiscard]] const std::string& name() const { return mName; }
    [[nodiscard]] cc::syslog::ILogger& logger() const { return *mLogger; }

private:
    void go();

    std::shared_ptr<cc::syslog::ILogger> mLogger;
    // Signalled once the thread holds `mJoin`, which it keeps until its function is gone. Waiting on a mutex lends the
    // thread the joiner's priority.
    Semaphore mLaunchSem{0, "ThreadPadBase::mLaunchSem"};
    Mutex mJoin{"ThreadPadBase::mJoin"};
    std::string mName;
    std::function<void()> mFunction;
    ThreadHandle mHandle = nullptr;
};

}  // namespace cmb::hostinfra
