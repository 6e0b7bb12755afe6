// A thread that uses the network stack until it is told to stop, and signals a semaphore when it is done.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "cal/kernel/os.h"

namespace tovra {

// Failures are std::system_error, with an OsResult as the code.
class WorkerThread {
public:
    // `owner` names the object in the semaphore's name and in the log.
    explicit WorkerThread(std::string owner);
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    // Asks for the stop and gives the thread a second to end by itself.
    ~WorkerThread();

    // An exception from `body` is logged, and ends the thread without the signal.
    void start(const char* name, unsigned priority, std::function<void()> body);

    void requestStop() { mStop = true; }
    [[nodiscard]] bool stopRequested() const { return mStop; }
    [[nodiscard]] bool hasFailed() const { return mFailed; }

    // For the body, to report progress to a task in `wait`.
    void signal();
    [[nodiscard]] OsResult wait(std::uint32_t milliseconds) { return semaphoreWait(mSemaphore, milliseconds); }

private:
    static void threadRun(void* worker);

    std::string mOwner;
    std::function<void()> mBody;
    SemaphoreHandle mSemaphore = nullptr;
    ThreadHandle mThread = nullptr;
    std::atomic<bool> mStop = false;
    std::atomic<bool> mFailed = false;
};

// Does nothing for OsResult::Ok.
void throwOnFailure(OsResult result, const char* text);

}  // namespace tovra
