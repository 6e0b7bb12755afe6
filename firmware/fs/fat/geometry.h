// Where things lie on a FAT volume. Sectors are counted from the volume's start.
#pragma once

#include <string_view>

#include "fs/fat/descriptor.h"

namespace fs::fat {

using Cluster = std::uint32_t;

constexpr Cluster kFirstCluster = 2;
constexpr std::uint32_t kEntrySize = 32;
constexpr std::uint16_t kBootSignature = 0xAA55;
constexpr std::size_t kBootSignatureOffset = 510;
constexpr std::uint16_t kBackupBootSector = 6;
constexpr std::uint16_t kInfoSector = 1;  // where a format puts it

// The information sector of FAT32. Its counts are never kept up, since a mount counts the free clusters: once a
// volume changes they say "unknown", so that other systems count for themselves.
constexpr std::string_view kInfoLeadSignature = "RRaA";
constexpr std::string_view kInfoSignature = "rrAa";
constexpr std::size_t kInfoSignatureOffset = 484;  // the free count and the next free cluster follow it
constexpr std::uint32_t kUnknownCount = 0xFFFFFFFF;

// What a format must keep to: from the installation, or from the last mount.
struct Preselection {
    std::optional<FatType> type = {};
    std::uint32_t sectorsPerCluster = 0;

    // Fails with kInvalid for sizes that FAT does not have, and with kNoSpace for a volume that is too small.
    [[nodiscard]] static Preselection of(const VolumeDescriptor& descriptor);
};

struct Geometry {
    FatType type = FatType::Fat12;
    std::uint32_t sectorSize = 0;
    std::uint32_t sectorCount = 0;
    std::uint32_t sectorsPerCluster = 0;
    std::uint32_t reservedSectors = 0;
    std::uint32_t tableCount = 2;
    // FAT32 may keep only one table up to date; then the others are copies of it, and never the source.
    std::uint32_t activeTable = 0;
    std::uint32_t tableSectors = 0;
    std::uint32_t rootEntries = 0;  // FAT12 and FAT16
    Cluster rootCluster = 0;        // FAT32
    std::uint32_t infoSector = 0;   // FAT32
    Cluster clusterLimit = 0;       // one more than the highest

    // Fails with kInvalid unless the boot sector describes a volume that fits where it lies.
    [[nodiscard]] static Geometry read(cc::ByteView bootSector, const VolumeDescriptor& descriptor);
    [[nodiscard]] static Geometry layOut(const VolumeDescriptor& descriptor, Preselection preselection);

    [[nodiscard]] std::uint32_t clusterSize() const { return sectorsPerCluster * sectorSize; }
    [[nodiscard]] std::uint32_t rootSectors() const;
    [[nodiscard]] std::uint32_t tableSector(std::uint32_t table) const {
        return reservedSectors + table * tableSectors;
    }
    [[nodiscard]] std::uint32_t firstRootSector() const { return reservedSectors + tableCount * tableSectors; }
    [[nodiscard]] std::uint32_t firstDataSector() const { return firstRootSector() + rootSectors(); }
    [[nodiscard]] std::uint32_t sectorOf(Cluster cluster) const {
        return firstDataSector() + (cluster - kFirstCluster) * sectorsPerCluster;
    }
    [[nodiscard]] bool isCluster(std::uint32_t value) const { return value >= kFirstCluster && value < clusterLimit; }
    [[nodiscard]] std::uint32_t bitsPerEntry() const {
        return type == FatType::Fat12 ? 12 : type == FatType::Fat16 ? 16 : 32;
    }
};

}  // namespace fs::fat
