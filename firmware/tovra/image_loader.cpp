#include "tovra/image_loader.h"

#include "board/handoff.h"
#include "libzelt/boot/load_manifest.h"
#include "tovra/bitstream_loader.h"
#include "tovra/log.h"

namespace {

constexpr const char* kManifestPath = "/flash0/META/Ostrel.mf";
constexpr std::uintptr_t kEntryLimit = 0x800000;

// The entry is the address that the manifest names, not a pointer into this program's memory.
std::uintptr_t addressOf(const void* entry) {
    return reinterpret_cast<std::uintptr_t>(entry);
}

}  // namespace

bool loadImagesFromFlash(zelt::storage& keyStore, void*& entry) {
    tovra::log("Trying to boot from flash");
    entry = nullptr;
    if (!tovra::clearLogicOfEarlierAttempt()) {
        return false;
    }
    try {
        return zelt::load_manifest(keyStore, kManifestPath, &entry, PcapLoadBitstream);
    } catch (const std::exception& error) {
        tovra::log("Exception occured in zelt::load_manifest\n\t(%s)", error.what());
        return false;
    }
}

namespace tovra {

bool acceptEntry(const void* entry) {
    const bool accepted = entry != nullptr && addressOf(entry) < kEntryLimit;
    if (!accepted) {
        log("Cannot boot from address %p.\r\n\r\n", entry);
    }
    return accepted;
}

void startFirmware(const void* entry) {
    log("handoff to 0x%08lx", static_cast<unsigned long>(addressOf(entry)));
    // Nothing of the boot loader may run in the firmware, should it let interrupts in before it has vectors of its own:
    // the handoff stops the kernel's tick, and with it every kernel timer, the watchdog's kicks among them.
    handOffToEntry(entry);
}

}  // namespace tovra
