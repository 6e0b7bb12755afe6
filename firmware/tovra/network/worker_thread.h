// A thread with a semaphore: it runs until it is told to stop, and signals the semaphore when it is done. The
// semaphore may also carry signals between its owner and the thread meanwhile.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "cal/kernel/os.h"

namespace tovra {

// Failures are std::system_error, with an OsResult as the code.
class WorkerThread {
public:
    // The owner's log lines and the texts of its failures, each whole so that it leads to its owner.
    struct Lines {
        const char* notSignaled;
        const char* destroyed;
        const char* semaphoreFailed = "failed to create semaphore";
        const char* threadFailed = "failed to create thread";
        const char* signalFailed = "Failed to signal semaphore!";
    };

    // All texts must outlive the object.
    WorkerThread(Lines lines, const char* semaphoreName);
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    // Unless it has ended already, asks the thread to stop, and gives it a second to end by itself before it is ended.
    ~WorkerThread();

    static constexpr std::size_t kDefaultStackBytes = 16384;

    // An exception from `body` is logged, and ends the thread without the signal.
    void start(const char* name, unsigned priority, std::function<void()> body,
               std::size_t stackBytes = kDefaultStackBytes);

    // Asks the thread to stop, and waits a second for its signal; a thread that does not give it is logged.
    void stop();
    // Ends the thread where it is. An owner whose thread changes shared state holds that state's lock around it.
    OsResult end();
    // Wakes a thread that waits for the signal, and waits for it to end, however long that takes.
    void join();

    void requestStop() { mStop = true; }
    [[nodiscard]] bool stopRequested() const { return mStop; }
    [[nodiscard]] bool hasFailed() const { return mFailed; }

    // For the body, to report progress to a task in `wait`.
    void signal();
    [[nodiscard]] OsResult wait(std::uint32_t milliseconds) { return semaphoreWait(mSemaphore, milliseconds); }
    // Takes a signal that has come, and gives Timeout when none has.
    [[nodiscard]] OsResult tryWait() { return semaphoreTryWait(mSemaphore); }

private:
    static void threadRun(void* worker);

    Lines mLines;
    std::function<void()> mBody;
    SemaphoreHandle mSemaphore = nullptr;
    ThreadHandle mThread = nullptr;
    std::atomic<bool> mStop = false;
    std::atomic<bool> mFailed = false;
};

// Does nothing for OsResult::Ok.
void throwOnFailure(OsResult result, const char* text);

}  // namespace tovra
