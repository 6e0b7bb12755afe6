#include "tovra/boot_decision.h"

#include "tovra/bitstream_loader.h"
#include "tovra/boot_counter.h"
#include "tovra/log.h"

namespace tovra {
namespace {

// Null unless the release on flash is loaded and may be started.
const void* loadFirmware(KeyStores& keyStores) {
    void* entry = nullptr;
    return loadImagesFromFlash(keyStores.inUse(), entry) && acceptEntry(entry) ? entry : nullptr;
}

const void* loadFirmwareAndCountTheAttempt(KeyStores& keyStores) {
    log("Checking Boot counter");
    const std::uint16_t attemptsLeft = readBootCounter().value_or(0);
    const void* entry = attemptsLeft > 0 ? loadFirmware(keyStores) : nullptr;
    // A count that cannot go down would start a firmware that fails at every start, for ever. As for a count of 0,
    // fallback mode gives a host its chance first, and its time-out still starts the firmware.
    if (entry != nullptr && !writeBootCounter(attemptsLeft - 1)) {
        return nullptr;
    }
    // A failed load that left the logic without a design ends this start, since fallback mode needs the HS bus in the
    // logic. Unless it is counted, the next start tries the same release again, and the board never reaches fallback.
    // Without attempts left nothing was loaded, and the logic still holds the first-stage loader's design.
    if (entry == nullptr && !logicAnswers()) {
        log("The logic holds no design after a failed load: the attempt is counted");
        if (!writeBootCounter(attemptsLeft - 1)) {
            log("The attempt could not be counted");
        }
    }
    return entry;
}

[[noreturn]] void leave(IRecovery& recovery, const void* entry) {
    recovery.cleanup();
    startFirmware(entry);
}

}  // namespace

void bootOrFallBack(KeyStores& keyStores, IRecovery& recovery) {
    if (volume_mount_status.formatted == 1 || volume_mount_status.failed == 1) {
        print_syncro(
            "Volume flash0 mount was either unsuccesful or flash0 was unformatted, starting fallback mode\r\n");
        recovery.start(FallbackReason::MountFailed, volume_mount_status);
    }
    recovery.startSendingBootUpIndication();

    const void* entry = loadFirmwareAndCountTheAttempt(keyStores);
    const bool heldByTool = recovery.bootAckReceived();
    if (entry != nullptr) {
        if (!heldByTool) {
            leave(recovery, entry);
        }
        log("BootAck was received");
    }

    const auto reason = entry != nullptr ? FallbackReason::BootAcknowledged : FallbackReason::NoImage;
    if (recovery.start(reason, volume_mount_status) == 0) {
        if (const void* reloaded = loadFirmware(keyStores)) {
            leave(recovery, reloaded);
        }
    }
}

}  // namespace tovra
