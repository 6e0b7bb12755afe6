#include "tovra/network/worker_thread.h"

#include <system_error>
#include <utility>

#include "fieldbus/tl/tcpip/port/stack_lock.h"
#include "tovra/log.h"

namespace tovra {
namespace {

constexpr std::size_t kStackBytes = 16384;
constexpr std::uint32_t kStopLimitMs = 1000;

}  // namespace

void throwOnFailure(OsResult result, const char* text) {
    if (result != OsResult::Ok) {
        throw std::system_error(static_cast<int>(result), std::system_category(), text);
    }
}

WorkerThread::WorkerThread(std::string owner) : mOwner(std::move(owner)) {
    throwOnFailure(semaphoreCreate(&mSemaphore, 0, ("Tovra" + mOwner + "Semaphore").c_str()),
                   "failed to create semaphore");
}

WorkerThread::~WorkerThread() {
    requestStop();
    if (mThread != nullptr) {
        if (wait(kStopLimitMs) == OsResult::Timeout) {
            log("%s semaphore not signaled", mOwner.c_str());
        }
        // With the lock in hand, the thread cannot be in the middle of changing the stack.
        const fieldbus::tl::tcpip::port::StackLock lock;
        if (const OsResult result = threadDelete(mThread, true); result != OsResult::Ok) {
            log("failed to kill thread %d", static_cast<int>(result));
        }
    }
    if (const OsResult result = semaphoreDelete(mSemaphore); result != OsResult::Ok) {
        log("failed to delete semaphore %d", static_cast<int>(result));
    }
    log("%s object destroyed", mOwner.c_str());
}

void WorkerThread::start(const char* name, unsigned priority, std::function<void()> body) {
    mBody = std::move(body);
    throwOnFailure(threadCreateExt(&mThread, threadRun, this, name, priority, kStackBytes), "failed to create thread");
}

void WorkerThread::signal() {
    throwOnFailure(semaphoreSignal(mSemaphore), "Failed to signal semaphore!");
}

void WorkerThread::threadRun(void* worker) {
    auto& self = *static_cast<WorkerThread*>(worker);
    try {
        self.mBody();
        self.signal();
    } catch (const std::exception& error) {
        log("Thread run failed %s", error.what());
        self.mFailed = true;
    }
}

}  // namespace tovra
