#include "tovra/image_loader.h"

#include <cinttypes>

#include "board/handoff.h"
#include "libzelt/boot/load_manifest.h"
#include "soc/register.h"
#include "tovra/bitstream_loader.h"
#include "tovra/log.h"

namespace {

constexpr const char* kManifestPath = "/flash0/META/Ostrel.mf";
constexpr std::uint32_t kEntryLimit = 0x800000;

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
    const bool accepted = entry != nullptr && soc::busAddress(entry) < kEntryLimit;
    if (!accepted) {
        log("Cannot boot from address %p.\r\n\r\n", entry);
    }
    return accepted;
}

void startFirmware(const void* entry) {
    log("handoff to 0x%08" PRIx32, soc::busAddress(entry));
    handOffToEntry(entry);
}

}  // namespace tovra
