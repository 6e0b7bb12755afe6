// The task that serves one client after the other, and the timer that runs while there is none.
#pragma once

#include <atomic>
#include <memory>

#include "cal/kernel/os.h"
#include "cal/timer/timer.h"
#include "fs/mount/mount.h"
#include "recovery/owned_socket.h"
#include "tovra/network/worker_thread.h"

namespace tovra {

// The start of the console line when a client's socket does not close.
constexpr const char* kConnectionCloseFailure = "closing connection socket failed with error %d\r\n";

class LudrinSessionTovra {
public:
    // The session ends the owner's wait for clients, by closing `listener`, when no client has held the board for 300 s
    // and when its task has failed. Only a client that has had a request answered holds it. Raises std::system_error
    // when the task cannot be made.
    LudrinSessionTovra(OwnedSocket& listener, volume_mount_status_s& mountStatus);
    LudrinSessionTovra(const LudrinSessionTovra&) = delete;
    LudrinSessionTovra& operator=(const LudrinSessionTovra&) = delete;
    // Hangs up, and waits for the task, which may be in the middle of writing the flash.
    ~LudrinSessionTovra();

    // Takes the client over. False, with the client left alone, while another is served.
    [[nodiscard]] bool serve(OwnedSocket& client);

    [[nodiscard]] bool hasTimedOut() const { return mTimedOut; }
    // A client has had a request answered: one that only connected, or sent nothing that could be read, has not.
    [[nodiscard]] bool hasServed() const { return mServed; }
    [[nodiscard]] bool hasFailed() const { return mFailed; }

private:
    void run();
    void awaitClient();
    // True when the client has had a request answered, and so has held the board.
    [[nodiscard]] bool serveClient();
    void onLudrinServerTimeout();

    OwnedSocket& mListener;
    volume_mount_status_s& mMountStatus;
    OwnedSocket mClientSocket{kConnectionCloseFailure};
    std::atomic<bool> mTimedOut{false};
    std::atomic<bool> mServed{false};
    std::atomic<bool> mFailed{false};
    std::unique_ptr<cal::ITimer> mIdleTimer;
    // Its semaphore carries each new client to the thread.
    WorkerThread mThread{{"LudrinThread semaphore not signaled", "LudrinThread object destroyed",
                          "failed to create ludrin thread semaphore", "failed to create ludrin thread",
                          "Failed to signal ludrin semaphore!"},
                         "TovraLudrinThreadSemaphore"};
};

}  // namespace tovra
