/*
 * Looks in sector 0 for the sectors that hold the volume. Without the boot signature there is no
 * table to walk; otherwise the entries are decoded in turn, and the first non-empty one decides
 * the result.
 */
#include "fs/mount/partition_table.h"

#include "fs/fat/geometry.h"

namespace fs {
namespace {

constexpr std::size_t kTableOffset = 446;
constexpr std::size_t kEntrySize = 16;
constexpr std::uint8_t kBootable = 0x80;
constexpr std::uint8_t kFirstForeignType = 0x80;

struct Entry {
    std::uint8_t status;
    std::uint8_t type;
    Partition partition;

    // The status and the type are each followed by an address in cylinders, heads and sectors, which nobody needs.
    static Entry decode(cc::ByteView bytes) {
        constexpr std::size_t kOldAddressSize = 3;
        cc::ByteReader reader(bytes);
        const std::uint8_t status = reader.u8();
        reader.skip(kOldAddressSize);
        const std::uint8_t type = reader.u8();
        reader.skip(kOldAddressSize);
        const auto firstSector = reader.le<std::uint32_t>();
        return {status, type, {firstSector, reader.le<std::uint32_t>()}};
    }
};

}  // namespace

Partition findVolumePartition(cc::ByteView sector0, std::uint32_t cardSectors) {
    const Partition wholeCard{0, cardSectors};
    if (cc::loadLe<std::uint16_t>(sector0.subspan(fat::kBootSignatureOffset)) != fat::kBootSignature) {
        return wholeCard;
    }
    for (std::size_t offset = kTableOffset; offset < fat::kBootSignatureOffset; offset += kEntrySize) {
        const auto [status, type, partition] = Entry::decode(sector0.subspan(offset, kEntrySize));
        // Such a type ends the search, so entries behind it are not considered and the whole card
        // is returned.
        if (type >= kFirstForeignType) {
            break;
        }
        if (type != 0 && partition.sectorCount != 0) {
            // Added in 64 bits, because in 32 bits a first sector of 0xFFFFFFFF and a count of 2
            // would wrap to 1 and seem to fit. The status must be 0 or 0x80.
            const bool fits = std::uint64_t{partition.firstSector} + partition.sectorCount <= cardSectors;
            return fits && (status & ~kBootable) == 0 ? partition : wholeCard;
        }
    }
    return wholeCard;
}

}  // namespace fs
