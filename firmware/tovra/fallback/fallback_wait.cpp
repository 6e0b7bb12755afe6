// The wait for a host, which the fallback timer ends unless an update has begun.
#include <atomic>

#include "cmb/hostinfra/semaphore.h"
#include "ds/storagehandler/messages.h"
#include "tovra/fallback/chamberlain.h"
#include "tovra/log.h"
#include "tovra/update/flash_upkeep.h"

namespace tovra {

int TovraChamberlain::startFallbackMode() {
    using namespace ds::storagehandler;

    log("Starting fallback mode...");
    cmb::hostinfra::Semaphore timedOut(0, "fallback timer");
    std::atomic<bool> waitIsOver = false;
    const auto timer = cal::Timer::create("osTimer0", [&](cal::ITimer*) {
        waitIsOver = true;
        timedOut.signal();
    });
    timer->setPeriod(mFallbackTimeout);
    timer->setMode(cal::ITimer::kOneShot);
    log("Starting fallback timer, set to %d min", static_cast<int>(timer->getPeriod() / std::chrono::minutes(1)));
    timer->start();

    const auto replyChannel = mMim->allocChannel("tovra reply ch");
    const auto logger = mSyslog.getLogger("tovra fallback");
    const auto subscriber = mMim->listen<MsgStorageHandlerServiceState>(replyChannel, [&](const auto& message) {
        logger->makeLine1() << message.str();
        // A host has begun: its requests have flash0 to themselves from now on.
        if (message.state != ServiceState::Idle) {
            waitIsOver = true;
        }
        if (message.state == ServiceState::Writing) {
            logger->makeLine2() << "software update ongoing stop timer";
            timer->stop();
        }
    });
    mMim->ship(mLocalNodeChannel, MsgRequestStorageHandlerServiceState::make(replyChannel->id()));

    log("Waiting for user firmwareupdate...");
    static_cast<void>(prepareFlash0Until([&] { return waitIsOver.load(); }));
    timedOut.wait();
    log("Waiting for user firmwareupdate Timeout!");
    return 0;
}

}  // namespace tovra
