#include "cmb/hostinfra/thread_launch_pad.h"

#include <utility>

#include "cmb/hostinfra/diagnostics.h"
#include "cmb/hostinfra/os_error.h"

namespace cmb::hostinfra {

ThreadLaunchPad::ThreadLaunchPad(std::shared_ptr<cc::syslog::ILogger> logger, const Thread::Config& config,
                                 std::function<void()> function)
    : mLogger(std::move(logger)), mName(config.name), mFunction(std::move(function)) {
    mLogger->makeLine1() << "Starting thread " << mName << " with priority " << config.priority;
    const auto entry = [](void* pad) { static_cast<ThreadLaunchPad*>(pad)->go(); };
    const auto result = threadCreateExt(&mHandle, entry, this, mName.c_str(),
                                        static_cast<std::uint8_t>(config.priority), config.stackSize);
    if (result == OsResult::Ok) {
        return;
    }
    mLogger->makeLine5() << "Thread start err " << mName;
    switch (result) {
        case OsResult::BadArgument:
            throwOsError(std::errc::invalid_argument, "ThreadPadBase::launch(...) Thread not ok, invalid argument");
        case OsResult::NoMemory:
            throwOsError(std::errc::not_enough_memory, "ThreadPadBase::launch(...) Thread not ok, not enough memory");
        default: throwOsError(std::errc::no_such_process, "ThreadPadBase::launch(...) Thread not ok");
    }
}

ThreadLaunchPad::~ThreadLaunchPad() {
    if (threadDelete(mHandle, true) != OsResult::Ok) {
        mLogger->makeLine5() << "Thread delete failed " << static_cast<const void*>(mHandle);
    }
}

void ThreadLaunchPad::join() {
    if (mHandle == getCurrentThreadHandle()) {
        mLogger->makeLine5() << "mLauncher(name=" << mName << ")->join() threw";
        throwOsError(std::errc::resource_deadlock_would_occur, "Thread::join()");
    }
    mLaunchSem.wait();
    mLogger->makeLine2() << "Thread " << mName << " joining";
    const std::lock_guard finished(mJoin);
    mLogger->makeLine2() << "Thread " << mName << " joined";
}

void ThreadLaunchPad::go() {
    mLogger->makeLine1() << "thread " << mName << " starting";
    const std::lock_guard running(mJoin);
    mLaunchSem.signal();
    try {
        const auto function = std::exchange(mFunction, nullptr);
        function();
        mLogger->makeLine1() << "thread " << mName << " exit";
    } catch (const std::exception& error) {
        mLogger->makeLine5() << "UNHANDLED EXCEPTION in thread '" << mName << "'";
        logException(*mLogger, cc::syslog::kLevelError, error);
        throw;
    } catch (...) {
        mLogger->makeLine5() << "UNHANDLED EXCEPTION in thread '" << mName << "', what: 'non std::exception'";
        throw;
    }
}

}  // namespace cmb::hostinfra
