#include "tovra/network/worker_thread.h"

#include <system_error>
#include <utility>

#include "tovra/log.h"

namespace tovra {
namespace {

constexpr std::uint32_t kStopLimitMs = 1000;
constexpr std::int32_t kJoinPollMs = 10;

}  // namespace

void throwOnFailure(OsResult result, const char* text) {
    if (result != OsResult::Ok) {
        throw std::system_error(static_cast<int>(result), std::system_category(), text);
    }
}

WorkerThread::WorkerThread(Lines lines, const char* semaphoreName) : mLines(lines) {
    throwOnFailure(semaphoreCreate(&mSemaphore, 0, semaphoreName), mLines.semaphoreFailed);
}

WorkerThread::~WorkerThread() {
    if (mThread != nullptr) {
        stop();
        static_cast<void>(end());
    }
    if (const OsResult result = semaphoreDelete(mSemaphore); result != OsResult::Ok) {
        log("failed to delete semaphore %d", static_cast<int>(result));
    }
    log("%s", mLines.destroyed);
}

void WorkerThread::start(const char* name, unsigned priority, std::function<void()> body, std::size_t stackBytes) {
    mBody = std::move(body);
    throwOnFailure(threadCreateExt(&mThread, threadRun, this, name, priority, stackBytes), mLines.threadFailed);
}

void WorkerThread::stop() {
    requestStop();
    if (mThread != nullptr && wait(kStopLimitMs) == OsResult::Timeout) {
        log("%s", mLines.notSignaled);
    }
}

OsResult WorkerThread::end() {
    if (mThread == nullptr) {
        return OsResult::Ok;
    }
    const OsResult result = threadDelete(std::exchange(mThread, nullptr), true);
    if (result != OsResult::Ok) {
        log("failed to kill thread %d", static_cast<int>(result));
    }
    return result;
}

void WorkerThread::join() {
    if (mThread == nullptr) {
        return;
    }
    static_cast<void>(semaphoreSignal(mSemaphore));
    while (threadDelete(mThread, false) == OsResult::Timeout) {
        threadSleep(kJoinPollMs);
    }
    mThread = nullptr;
}

void WorkerThread::signal() {
    throwOnFailure(semaphoreSignal(mSemaphore), mLines.signalFailed);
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
