/*
 * Writes an empty volume: first a blank root directory, then the boot sector, with a backup and an
 * info sector for FAT32, and last the two tables. The fill functions lay out a sector from front
 * to back in one shared buffer, which writeEmptyVolume then puts in each place that needs it.
 * Geometry::read takes the same boot sector fields apart at a mount, so both must agree on their
 * order and widths.
 */
#include "fs/fat/format.h"

#include "fs/port/port.h"
#include "fs/volume/sector_buffer.h"

namespace fs::fat {
namespace {

std::uint8_t mediaByte(const VolumeDescriptor& descriptor) {
    return descriptor.fixedDisk ? 0xF8 : 0xF0;
}

void fillBootSector(cc::ByteWriter out, const Geometry& geometry, const VolumeDescriptor& descriptor) {
    const bool isFat32 = geometry.type == FatType::Fat32;
    // Only one of the two counts is filled, since Geometry::read refuses a volume with both: 65535
    // sectors go in the 16-bit field, 65536 in the 32-bit one.
    const bool isShort = !isFat32 && geometry.sectorCount <= 0xFFFF;
    const auto half = [&](std::uint32_t value) { out.le(static_cast<std::uint16_t>(value)); };

    out.u8(0xEB).u8(0x3E).u8(0x90).bytes(cc::asBytes("MSWIN4.1"));
    half(geometry.sectorSize);
    out.u8(static_cast<std::uint8_t>(geometry.sectorsPerCluster));
    half(geometry.reservedSectors);
    out.u8(static_cast<std::uint8_t>(geometry.tableCount));
    half(geometry.rootEntries);
    half(isShort ? geometry.sectorCount : 0);
    out.u8(mediaByte(descriptor));
    // For FAT32 this zero, with no root entries and no short count, is how Geometry::read knows
    // the type's longer layout.
    half(isFat32 ? 0 : geometry.tableSectors);
    out.le(descriptor.sectorsPerTrack).le(descriptor.heads).le(descriptor.firstSector);
    out.le<std::uint32_t>(isShort ? 0 : geometry.sectorCount);
    if (isFat32) {
        // The four zero bytes are the flags, which leave mirroring on, and version 0.
        out.le(geometry.tableSectors).fill(4, 0).le(geometry.rootCluster);
        out.le(kInfoSector).le(kBackupBootSector).fill(12, 0);
    }
    out.u8(descriptor.fixedDisk ? 0x80 : 0).u8(0).u8(0x29).le(clockSeconds).bytes(cc::asBytes("NO NAME    "));
    out.bytes(cc::asBytes(isFat32 ? "FAT32   " : geometry.type == FatType::Fat16 ? "FAT16   " : "FAT12   "));
    out.seek(kBootSignatureOffset);
    out.le(kBootSignature);
}

// Its figures are never kept up: free space is counted at every mount.
void fillInfoSector(cc::ByteWriter out) {
    out.bytes(cc::asBytes(kInfoLeadSignature)).fill(kInfoSignatureOffset - kInfoLeadSignature.size(), 0);
    out.bytes(cc::asBytes(kInfoSignature)).le(kUnknownCount).le(kUnknownCount);
    out.fill(14, 0).le(kBootSignature);
}

// The two reserved entries, with the clean bit set, and the chain of a FAT32 root.
void fillTableStart(cc::ByteWriter out, const Geometry& geometry, const VolumeDescriptor& descriptor) {
    // Entries 0 and 1 take 3 bytes in FAT12, 4 in FAT16 and 8 in FAT32, where the end mark for
    // cluster 2, the root, follows. The 0x0F completes a 32-bit entry 0, 0x0FFFFFF8 on a fixed
    // disk.
    out.u8(mediaByte(descriptor)).fill(2, 0xFF);
    if (geometry.type == FatType::Fat16) {
        out.u8(0xFF);
    } else if (geometry.type == FatType::Fat32) {
        out.u8(0x0F).fill(4, 0xFF).le<std::uint32_t>(0x0FFFFFF8);
    }
}

}  // namespace

void writeEmptyVolume(const Medium& medium, const Geometry& geometry, const VolumeDescriptor& descriptor) {
    SectorBuffer contents(geometry.sectorSize);
    SectorBuffer scratch(geometry.sectorSize);
    const auto put = [&](std::uint32_t sector) { medium.update(sector, contents.bytes(), scratch.bytes()); };
    const auto blank = [&] {
        std::ranges::fill(contents.bytes(), std::uint8_t{0});
        return cc::ByteWriter(contents.bytes());
    };
    const bool isFat32 = geometry.type == FatType::Fat32;

    // A FAT32 root is an ordinary cluster in the data area, so one cluster is blanked there.
    const std::uint32_t rootEnd = geometry.firstDataSector() + (isFat32 ? geometry.sectorsPerCluster : 0);
    for (std::uint32_t sector = geometry.firstRootSector(); sector < rootEnd; ++sector) {
        put(sector);
    }

    fillBootSector(blank(), geometry, descriptor);
    put(0);
    if (isFat32) {
        put(kBackupBootSector);
        fillInfoSector(blank());
        put(kInfoSector);
    }

    fillTableStart(blank(), geometry, descriptor);
    // Only the first sector of a table has contents. The blank() after the first pass makes all
    // others zero, which marks their clusters free.
    for (std::uint32_t sector = 0; sector < geometry.tableSectors; ++sector) {
        put(geometry.reservedSectors + sector);
        put(geometry.reservedSectors + geometry.tableSectors + sector);
        blank();
    }
    medium.flush();
}

}  // namespace fs::fat
