// For an image that has no way of taking new firmware yet: fallback mode ends at once, and the board restarts.
#include "tovra/log.h"
#include "tovra/recovery_interface.h"

namespace tovra {

std::unique_ptr<IRecovery> makeRecovery(cc::syslog::ISyslog& /*syslog*/, cal::cpudriver::ExitHandler& /*exitHandler*/) {
    struct NoFallback final : IRecovery {
        int start(FallbackReason /*reason*/, volume_mount_status_s& /*flash0Status*/) override {
            log("Starting fallback mode...");
            return 1;
        }
        bool startSendingBootUpIndication() override { return true; }
        bool bootAckReceived() override { return false; }
        void cleanup() override {}
    };
    return std::make_unique<NoFallback>();
}

}  // namespace tovra
