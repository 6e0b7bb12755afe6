// Fallback mode, as the start-up sequence sees it. This is all that differs between the two images.
#pragma once

#include <memory>

#include "cal/cpudriver/exit_handler.h"
#include "cc/syslog/syslog.h"
#include "fs/mount/mount.h"
#include "tovra/fallback_reason.h"

namespace tovra {

class IRecovery {
public:
    virtual ~IRecovery() = default;

    // Runs fallback mode on the calling task. 0 when nobody came and the firmware on flash is to be tried; anything
    // else when no boot is to follow.
    virtual int start(FallbackReason reason, volume_mount_status_s& flash0Status) = 0;
    virtual bool startSendingBootUpIndication() = 0;
    virtual bool bootAckReceived() = 0;
    // Right before the handoff: from now on nothing may write to memory by itself.
    virtual void cleanup() = 0;
};

// Each image links its own. Both arguments outlive the result.
std::unique_ptr<IRecovery> makeRecovery(cc::syslog::ISyslog& syslog, cal::cpudriver::ExitHandler& exitHandler);

// Whether fallback mode serves through the first-stage loader's design in the programmable logic, which the first
// reset of the logic takes away for the rest of the start. Each image links its own, from a file of its own beside its
// fallback mode, so that the tests of the boot decision run over the answer that each image gives.
[[nodiscard]] bool fallbackNeedsTheFirstStageDesign();

}  // namespace tovra
