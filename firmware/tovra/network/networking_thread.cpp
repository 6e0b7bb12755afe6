#include "tovra/network/networking_thread.h"

#include <stdexcept>

#include "fieldbus/tl/tcpip/port/stack_lock.h"
#include "tovra/log.h"
#include "tovra/network/announcement.h"

namespace tovra {
namespace {

constexpr unsigned kPriority = 3;
constexpr std::uint32_t kStartLimitMs = 10000;
constexpr int kPollIntervalMs = 1;

OrderNumberMap readOrderNumbers() {
    OrderNumberMap map;
    try {
        loadMetaData(map);
    } catch (const std::exception& error) {
        log("Following error occured while trying to load data from EEPROM - %s", error.what());
    }
    return map;
}

}  // namespace

NetworkingThread::~NetworkingThread() {
    mThread.stop();
    // With the lock in hand, the thread cannot be in the middle of changing the stack.
    const fieldbus::tl::tcpip::port::StackLock lock;
    static_cast<void>(mThread.end());
}

void NetworkingThread::startAndWaitTillInitialized(FallbackReason reason) {
    mThread.start("Networking Thread", kPriority, [this, reason] { run(reason); });
    log("Waiting for network to initialize...");
    const OsResult result = mThread.wait(kStartLimitMs);
    throwOnFailure(result, result == OsResult::Timeout ? "Timeout while waiting for network to initialize!"
                                                       : "Failed to acquire semaphore!");
    if (!mInitialised) {
        throw std::runtime_error("Failed to initialize network!");
    }
    log("network initialization done!");
}

void NetworkingThread::run(FallbackReason reason) {
    mStack.start(makeAnnouncement(readOrderNumbers(), reason));
    log("Network started");
    mInitialised = true;
    mThread.signal();

    while (!mThread.stopRequested()) {
        mStack.networkInterface().processReceived();
        threadSleep(kPollIntervalMs);
    }
    log("NetworkingThread stopped");
}

}  // namespace tovra
