// The task that serves one client after the other, and the timer that runs while there is none.
#pragma once

#include <atomic>
#include <memory>

#include "cal/kernel/mutex.h"
#include "cal/kernel/os.h"
#include "cal/timer/timer.h"
#include "cc/bytes.h"
#include "cc/syslog/drop_report.h"
#include "fs/mount/mount.h"
#include "recovery/owned_socket.h"
#include "soc/global_timer.h"
#include "tovra/network/worker_thread.h"

namespace tovra {

class RequestProcessor;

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

    // Takes the client over. A client that has had nothing answered gives way to it, and is hung up, so that a peer
    // that only connects keeps nobody out. False, with the client left alone, while one that has is served.
    [[nodiscard]] bool serve(OwnedSocket& client);

    [[nodiscard]] bool hasTimedOut() const { return mTimedOut; }
    // A client has had a request answered: one that only connected, or sent nothing that could be read, has not.
    [[nodiscard]] bool hasServed() const { return mServed; }
    [[nodiscard]] bool hasFailed() const { return mFailed; }

private:
    void run();
    void awaitClient();
    [[nodiscard]] bool takeArrival();
    // True when the client has had a request answered, and so has held the board.
    [[nodiscard]] bool serveClient();
    // False when the connection is to end.
    [[nodiscard]] bool answerNextMessage(RequestProcessor& processor, cc::Bytes& message);
    // False, when the request is not to be answered: its client has given way meanwhile. The client keeps its place
    // from then on.
    [[nodiscard]] bool claimPlace();
    void endClient();
    void onLudrinServerTimeout();

    OwnedSocket& mListener;
    volume_mount_status_s& mMountStatus;
    // Guards which client is served, and whether it may be made to give way, between serve() and the task.
    cal::Mutex mAdmission{"LudrinAdmission"};
    // The clients that gave way, counted into a line a second: a peer may connect at any rate.
    cc::syslog::DropReport mGivingWay{soc::uptime};
    // Handed over by serve(), taken by the task.
    OwnedSocket mArrival{kConnectionCloseFailure};
    OwnedSocket mClientSocket{kConnectionCloseFailure};
    bool mClaimed = false;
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
