// Fallback mode of the main image: it repairs flash0 if need be, and waits for new firmware from the HS bus.
#include <array>

#include "cal/hsbus/channel.h"
#include "soc/global_timer.h"
#include "tovra/fallback/chamberlain.h"
#include "tovra/log.h"
#include "tovra/logic_state.h"
#include "tovra/recovery_interface.h"
#include "tovra/update/flash_session.h"
#include "tovra/update/key_store_repair.h"

namespace tovra {
namespace {

constexpr std::chrono::minutes kFallbackTimeout{12};

class Recovery final : public IRecovery {
public:
    Recovery(cc::syslog::ISyslog& syslog, cal::cpudriver::ExitHandler& exitHandler)
        : mSyslog(syslog), mExitHandler(exitHandler) {}

    int start(FallbackReason reason, volume_mount_status_s& flash0Status) override {
        // The HS bus lies in the first-stage loader's design. A release's design is the release's own: nothing says
        // that it holds the bus's blocks where the middleware looks for them, and it holds nothing that the middleware
        // set up. Without any design an access would stall the core for good.
        if (!logicHoldsFirstStageDesign()) {
            log("Fallback mode needs the HS bus, and the logic no longer holds its design: restarting, so that the "
                "first-stage loader configures the logic again");
            return kNoBootToFollow;
        }
        if (flash0Status.failed == 1 || flash0Status.formatted == 1 || reason == FallbackReason::MountFailed) {
            // Whatever comes of it, a host may still be able to help.
            static_cast<void>(FlashSession(flash0Status).handleFlashMountStatus());
        } else {
            // A restart after a format of flash0 may have left it without its key store, which the mount status forgot,
            // and a damaged store keeps the board from the keys of its release.
            mendKeyStores();
        }
        if (!mChamberlain) {
            mChamberlain = makeChamberlain();
        }
        if (!mChamberlain->isStarted()) {
            mChamberlain->startServices();
        }
        return mChamberlain->startFallbackMode();
    }

    bool startSendingBootUpIndication() override { return true; }
    bool bootAckReceived() override { return false; }

    // The receive buffers lie in memory that is about to be the firmware's.
    void cleanup() override { CalHsBusStopDma(); }

private:
    static constexpr int kNoBootToFollow = 1;

    std::unique_ptr<TovraChamberlain> makeChamberlain() {
        const std::array configuration{readHsBusConfiguration(kBuiltInConfiguration)};
        auto watchdogHandler = std::make_unique<cmb::ams::WatchdogHandler>(mSyslog.getLogger("Watchdog"), soc::uptime);
        return std::make_unique<TovraChamberlain>(mSyslog, mExitHandler, std::move(watchdogHandler), kFallbackTimeout,
                                                  configuration);
    }

    std::unique_ptr<TovraChamberlain> mChamberlain;
    cc::syslog::ISyslog& mSyslog;
    cal::cpudriver::ExitHandler& mExitHandler;
};

}  // namespace

std::unique_ptr<IRecovery> makeRecovery(cc::syslog::ISyslog& syslog, cal::cpudriver::ExitHandler& exitHandler) {
    return std::make_unique<Recovery>(syslog, exitHandler);
}

}  // namespace tovra
