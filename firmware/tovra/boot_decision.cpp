#include "tovra/boot_decision.h"

#include <optional>

#include "tovra/boot_counter.h"
#include "tovra/log.h"
#include "tovra/logic_state.h"

namespace tovra {
namespace {

// Null unless the release on flash is loaded and may be started.
const void* loadFirmware(KeyStores& keyStores) {
    void* entry = nullptr;
    return loadImagesFromFlash(keyStores.inUse(), entry) && acceptEntry(entry) ? entry : nullptr;
}

// One of the attempts left on the counter. It writes the count less one at most once, and there is none without
// attempts left, so the count cannot wrap round.
class Attempt {
public:
    // None when the counter allows no attempt, or cannot be read.
    [[nodiscard]] static std::optional<Attempt> ofCounter() {
        log("Checking Boot counter");
        const std::uint16_t attemptsLeft = readBootCounter().value_or(0);
        return attemptsLeft > 0 ? std::optional(Attempt(static_cast<std::uint16_t>(attemptsLeft - 1))) : std::nullopt;
    }

    // False when the count could not be written.
    [[nodiscard]] bool count() {
        if (!mTried) {
            mTried = true;
            mCounted = writeBootCounter(mAttemptsLeftAfter);
        }
        return mCounted;
    }

private:
    explicit Attempt(std::uint16_t attemptsLeftAfter) : mAttemptsLeftAfter(attemptsLeftAfter) {}

    std::uint16_t mAttemptsLeftAfter;
    bool mTried = false;
    bool mCounted = false;
};

// An attempt is counted before the handoff. Where fallback mode serves through the first-stage loader's design, it is
// counted before it takes that design, since from then on this start cannot reach fallback mode: a release whose
// bitstream leaves the logic without a design, or whose entry is refused after it, restarts the board, and only the
// count ends that. An attempt that cannot be counted leaves the logic alone, so that fallback mode can run.
const void* loadFirmwareAndCountTheAttempt(KeyStores& keyStores) {
    std::optional<Attempt> attempt = Attempt::ofCounter();
    if (!attempt) {
        return nullptr;
    }
    std::optional<LogicResetCondition> countedFirst;
    if (fallbackNeedsTheFirstStageDesign()) {
        countedFirst.emplace([&attempt] {
            log("The logic is to leave the first-stage loader's design: the attempt is counted first");
            if (attempt->count()) {
                return true;
            }
            log("The attempt could not be counted: the logic keeps the first-stage loader's design for fallback mode");
            return false;
        });
    }
    const void* entry = loadFirmware(keyStores);
    countedFirst.reset();
    // A count that cannot go down would start a firmware that fails at every start, for ever. As for a count of 0,
    // fallback mode gives a host its chance first, and its time-out still starts the firmware.
    return entry != nullptr && attempt->count() ? entry : nullptr;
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

    // The uncounted attempt after fallback mode may take the logic: fallback mode has had its turn.
    const auto reason = entry != nullptr ? FallbackReason::BootAcknowledged : FallbackReason::NoImage;
    if (recovery.start(reason, volume_mount_status) == 0) {
        if (const void* reloaded = loadFirmware(keyStores)) {
            leave(recovery, reloaded);
        }
    }
}

}  // namespace tovra
