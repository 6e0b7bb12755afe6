// Changing what a flash volume records about a file or directory.
#include <limits>

#include "fs/flash_volume/file.h"
#include "fs/flash_volume/flash_volume.h"

namespace fs::fvol {
namespace {

std::uint16_t storedMode(std::uint16_t mode) {
    return static_cast<std::uint16_t>(mode & ~(kModeDirectory | kModeNoTimeStamps));
}

// A record holds seconds since 1970 in 32 bits. Any other time would be stored as a different one.
std::uint32_t storedTime(std::int64_t seconds) {
    require(seconds >= 0 && seconds <= std::numeric_limits<std::uint32_t>::max(), kInvalid);
    return static_cast<std::uint32_t>(seconds);
}

}  // namespace

// `change` may fail, and then nothing is stored.
template <typename Change>
void FlashVolume::changeRecord(const Place& place, Change change) {
    const Node node = findExisting(place);
    mStore->ensure_min_free(kFreeBlocksForChange);
    mStore->records.update(node.entry.record, change);
    mStore->commitLazily();
}

void FlashVolume::setMode(const Place& place, std::uint16_t mode) {
    changeRecord(place, [&](FileRecord& record) {
        requireOwner(record);
        record.mode = storedMode(mode);
        record.modificationTime = clockSeconds;
    });
}

void FlashVolume::setOwner(const Place& place, Identity identity) {
    changeRecord(place, [&](FileRecord& record) {
        requireOwner(record);
        record.owner = identity.owner;
        record.group = identity.group;
    });
}

void FlashVolume::setTimes(const Place& place, std::optional<FileTimes> times) {
    changeRecord(place, [&](FileRecord& record) {
        record.accessTime = times ? times->access : clockSeconds;
        record.modificationTime = times ? times->modification : clockSeconds;
    });
}

void FlashVolume::setStatus(const Place& place, const filestat_FS& status) {
    const std::uint32_t access = storedTime(status.accessTime);
    const std::uint32_t modification = storedTime(status.modificationTime);
    changeRecord(place, [&](FileRecord& record) {
        requireOwner(record);
        record.accessTime = access;
        record.modificationTime = modification;
        record.mode = storedMode(status.mode);
    });
}

void FlashVolume::setLength(const Place& place, std::uint32_t length) {
    const Node node = findExisting(place);
    require(!node.isDirectory(), kIsADirectory);
    requirePermission(node.record, kMayWrite);
    File(*this, node, {.write = true}).setLength(length);
}

std::uint32_t FlashVolume::changeAttributes(const Place& place, std::uint32_t bits, std::uint32_t mask) {
    const std::uint32_t before = findExisting(place).record.attributes;
    if (const std::uint32_t after = (before & ~mask) | (bits & mask); after != before) {
        changeRecord(place, [&](FileRecord& record) { record.attributes = after; });
    }
    return before;
}

// Sets the access time. Reading must work on a volume that cannot be written, so there the time stays as it is.
void FlashVolume::touch(RecordId id) {
    if (mDescriptor.keepAccessTimes && !isReadOnly() && mStore->freeChain.count() >= kFreeBlocksForRecord &&
        mStore->records.get(id).accessTime != clockSeconds) {
        mStore->ensure_min_free(kFreeBlocksForRecord);
        mStore->records.update(id, [](FileRecord& record) { record.accessTime = clockSeconds; });
    }
}

}  // namespace fs::fvol
