/*
 * Works out where the parts of a FAT volume lie, from a boot sector or for a new volume.
 * Geometry::read takes the fields, refuses those that contradict each other and derives the type
 * from the number of clusters. For a format, Preselection::of settles what the descriptor demands
 * of type and cluster size, and Geometry::layOut then tries layouts with growing padding until the
 * data area is aligned. Both ways count clusters with countClusters and judge the type with
 * typeFor, so that a format and a later mount agree.
 */
#include "fs/fat/geometry.h"

#include <algorithm>
#include <bit>

#include "fs/port/failure.h"
#include "fs/volume/sector_buffer.h"

namespace fs::fat {
namespace {

constexpr std::uint32_t kUnit = 512;  // the tables below count in these
constexpr std::uint32_t kLargestSector = 4096;
constexpr std::uint32_t kLargestCluster = 32768;
constexpr std::uint32_t kRootEntries = 512;
constexpr std::uint32_t kFewestDataSectors = 64;

// The extended flags of FAT32.
constexpr std::uint16_t kMirroringOff = 0x80;
constexpr std::uint16_t kActiveTableMask = 0x0F;

// The first cluster limit that is too high for each type.
constexpr std::uint32_t kFat12Limit = 4085;
constexpr std::uint32_t kFat16Limit = 65525;
// Keeps cluster numbers below the value that marks a bad cluster.
constexpr std::uint32_t kFat32Limit = 0x0FFFFFF7;

// The largest volumes that get the type when a format chooses.
constexpr std::uint32_t kLargestFat12 = 8400;
constexpr std::uint32_t kLargestFat16 = 4194144;
constexpr std::uint32_t kSmallFat32 = 66600;

// Both columns count in kUnit. Rows ascend in both, so the first match is the smallest that fits.
struct Row {
    std::uint64_t largestVolume;
    std::uint32_t cluster;
};
constexpr Row kFat16Rows[] = {{32680, 2}, {262144, 4}, {524288, 8}, {1048576, 16}, {2097152, 32}, {kLargestFat16, 64}};
constexpr Row kFat32Rows[] = {{532480, 1}, {16777216, 8}, {33554432, 16}, {67108864, 32}, {~std::uint64_t{0}, 64}};

// A minimum cluster can push the match to a later row: 100000 units with at least 8 per cluster
// skip {262144, 4} and take {524288, 8}. Null means that no row fits.
const Row* findRow(std::span<const Row> rows, std::uint64_t volume, std::uint32_t leastCluster) {
    const auto row = std::ranges::find_if(
        rows, [&](const Row& each) { return volume <= each.largestVolume && leastCluster <= each.cluster; });
    return row != rows.end() ? &*row : nullptr;
}

FatType typeFor(std::uint64_t clusterLimit) {
    return clusterLimit < kFat12Limit ? FatType::Fat12 : clusterLimit < kFat16Limit ? FatType::Fat16 : FatType::Fat32;
}

// In sectors; 0 when the device asks for none.
std::uint32_t alignmentOf(const VolumeDescriptor& descriptor) {
    // A unit of 16 KB gives 32 with sectors of 512 bytes.
    const std::uint32_t unit = descriptor.allocationUnit;
    return unit > descriptor.sectorSize && unit % descriptor.sectorSize == 0 ? unit / descriptor.sectorSize : 0;
}

// Chooses a type for clusters of at least this size, without regard to the descriptor's type. For
// example, 100000 sectors at 32 per cluster make 3125 clusters, so FAT12.
Preselection fitToCluster(const VolumeDescriptor& descriptor, std::uint32_t sectorsPerCluster) {
    const std::uint32_t sectors = descriptor.sectorCount;
    if (sectors <= kLargestFat12) {
        // 8400 sectors go from 1 to 2 and then 4 per cluster, as 4200 clusters are still too many.
        while (sectors / sectorsPerCluster > kFat12Limit) {
            sectorsPerCluster *= 2;
        }
        return {FatType::Fat12, sectorsPerCluster};
    }
    if (sectors / sectorsPerCluster < kFat12Limit) {
        return {FatType::Fat12, sectorsPerCluster};
    }
    const std::uint32_t units = descriptor.sectorSize / kUnit;
    const Row* fat16 = findRow(kFat16Rows, std::uint64_t{sectors} * units, sectorsPerCluster * units);
    const Row* fat32 = findRow(kFat32Rows, std::uint64_t{sectors} * units, sectorsPerCluster * units);
    require(fat32 != nullptr, kInvalid);
    // The type whose row covers the smaller range wins, FAT32 on a tie. 530000 units with a
    // minimum of 1 match {1048576, 16} for FAT16 and {532480, 1} for FAT32, so FAT32 is taken.
    return fat16 != nullptr && fat16->largestVolume < fat32->largestVolume
               ? Preselection{FatType::Fat16, fat16->cluster / units}
               : Preselection{FatType::Fat32, fat32->cluster / units};
}

// For two tables.
std::uint64_t neededTableSectors(const Geometry& geometry) {
    // The tables take room from the very clusters they describe, so both are solved for at once
    // and rounded up. For FAT16, t sectors per table must satisfy t * (bytes + 4) >= 2 * rest.
    // With 100000 sectors of 512 bytes, 4 per cluster and 33 for boot sector and root, rest is
    // 99975 and t is 98, which has room for 25088 entries where 24944 are needed.
    const std::uint64_t perCluster = geometry.sectorsPerCluster;
    const std::uint64_t bytes = geometry.clusterSize();
    const std::uint64_t rest =
        geometry.sectorCount - geometry.rootSectors() - geometry.reservedSectors + 2 * perCluster;
    switch (geometry.type) {
        case FatType::Fat12: return (3 * rest + 2 * (2 * perCluster + bytes)) / (2 * (bytes + 3));
        case FatType::Fat16: return (2 * rest + 3 * perCluster + bytes) / (bytes + 4);
        default: return (4 * rest + 7 * perCluster + bytes) / (bytes + 8);
    }
}

// Fails with `error` when there is no room for a single cluster.
void countClusters(Geometry& geometry, int error) {
    // Counted in 64 bits, since a boot sector can hold table sizes whose product would wrap in 32.
    const std::uint64_t overhead =
        std::uint64_t{geometry.tableCount} * geometry.tableSectors + geometry.reservedSectors + geometry.rootSectors();
    require(overhead + geometry.sectorsPerCluster <= geometry.sectorCount, error);
    // The limit is one past the last cluster number: 100000 sectors less 229 of overhead, at 4 per
    // cluster, are 24942 clusters and a limit of 24944.
    const std::uint64_t limit = (geometry.sectorCount - overhead) / geometry.sectorsPerCluster + kFirstCluster;
    require(limit < kFat32Limit, kInvalid);
    geometry.clusterLimit = static_cast<Cluster>(limit);
}

void sizeTables(Geometry& geometry, std::uint32_t sectorsPerCluster) {
    geometry.sectorsPerCluster = sectorsPerCluster;
    // countClusters divides by this.
    require(sectorsPerCluster != 0, kInvalid);
    geometry.tableSectors = static_cast<std::uint32_t>(neededTableSectors(geometry));
    countClusters(geometry, kNoSpace);
}

void chooseClusterSize(Geometry& geometry) {
    if (geometry.type == FatType::Fat12) {
        // Doubles the cluster until the limit suits FAT12. For 8400 sectors of 512 bytes, 2 per
        // cluster still give a limit of 4172, and 4 give 2090.
        for (sizeTables(geometry, 1); geometry.clusterLimit >= kFat12Limit;) {
            require(geometry.clusterSize() < kLargestCluster, kInvalid);
            sizeTables(geometry, 2 * geometry.sectorsPerCluster);
        }
        return;
    }
    const bool isFat16 = geometry.type == FatType::Fat16;
    const std::uint32_t units = geometry.sectorSize / kUnit;
    const std::uint64_t size = std::uint64_t{geometry.sectorCount} * units;
    const Row* row = isFat16 ? findRow(kFat16Rows, size, 0) : findRow(kFat32Rows, size, 0);
    require(row != nullptr, kInvalid);
    const bool isSmall = size <= (isFat16 ? kLargestFat12 : kSmallFat32);
    // A sector of 4096 bytes is 8 units, so a row with clusters of 2 units would come out as 0
    // without the lower bound.
    sizeTables(geometry, isSmall ? 1 : std::max<std::uint32_t>(row->cluster / units, 1));
}

Geometry layOutAs(FatType type, const VolumeDescriptor& descriptor, std::uint32_t sectorsPerCluster,
                  std::uint32_t padding) {
    const bool isFat32 = type == FatType::Fat32;
    Geometry geometry{.type = type,
                      .sectorSize = descriptor.sectorSize,
                      .sectorCount = descriptor.sectorCount,
                      .reservedSectors = padding + (isFat32 ? 32 : 1),
                      .rootEntries = isFat32 ? 0 : kRootEntries,
                      .rootCluster = isFat32 ? kFirstCluster : 0,
                      .infoSector = isFat32 ? kInfoSector : 0u};
    // Keeps the subtraction in neededTableSectors from wrapping.
    require(geometry.sectorCount > geometry.reservedSectors + geometry.rootSectors(), kNoSpace);
    // The boot sector stores this in 16 bits. The check also bounds the search for padding in
    // Geometry::layOut.
    require(geometry.reservedSectors <= 0xFFFF, kInvalid);
    if (sectorsPerCluster != 0) {
        sizeTables(geometry, sectorsPerCluster);
    } else {
        chooseClusterSize(geometry);
    }
    return geometry;
}

// The number of clusters decides the type, so a first guess may have to be corrected.
Geometry layOutPadded(const VolumeDescriptor& descriptor, Preselection chosen, std::uint32_t padding) {
    const FatType guess = descriptor.sectorCount <= kLargestFat12   ? FatType::Fat12
                          : descriptor.sectorCount <= kLargestFat16 ? FatType::Fat16
                                                                    : FatType::Fat32;
    Geometry geometry = layOutAs(chosen.type.value_or(guess), descriptor, chosen.sectorsPerCluster, padding);
    // 100000 sectors at 64 per cluster are first laid out as FAT16, but their limit of 1563
    // belongs to FAT12, so they are laid out again as that. A type that was asked for is not
    // corrected: if the count does not bear it out, the layout fails.
    if (!chosen.type) {
        geometry = layOutAs(typeFor(geometry.clusterLimit), descriptor, chosen.sectorsPerCluster, padding);
    }
    require(typeFor(geometry.clusterLimit) == geometry.type, kInvalid);
    return geometry;
}

// What follows the fields that all types have.
void readFat32Fields(cc::ByteReader& reader, Geometry& geometry) {
    geometry.tableSectors = reader.le<std::uint32_t>();
    const auto flags = reader.le<std::uint16_t>();
    const auto version = reader.le<std::uint16_t>();
    geometry.rootCluster = reader.le<std::uint32_t>();
    const auto infoSector = reader.le<std::uint16_t>();
    // Needs the table size read above, and has to run before the root cluster can be checked
    // against the limit.
    countClusters(geometry, kInvalid);
    require(version == 0 && geometry.isCluster(geometry.rootCluster), kInvalid);
    require(infoSector != 0 && infoSector != kBackupBootSector && infoSector < geometry.firstDataSector(), kInvalid);
    geometry.infoSector = infoSector;
    // With mirroring off, the low four bits of the flags name the one table in use.
    if ((flags & kMirroringOff) != 0) {
        geometry.activeTable = flags & kActiveTableMask;
        require(geometry.activeTable < geometry.tableCount, kInvalid);
    }
}

}  // namespace

Preselection Preselection::of(const VolumeDescriptor& descriptor) {
    const std::uint32_t sectorSize = descriptor.sectorSize;
    const std::uint32_t given = descriptor.sectorsPerCluster;
    require(std::has_single_bit(sectorSize) && sectorSize >= kUnit && sectorSize <= kLargestSector, kInvalid);
    require(given == 0 || (std::has_single_bit(given) && given <= kLargestCluster / sectorSize), kInvalid);
    require(descriptor.clusterSize <= kLargestCluster && descriptor.clusterSize % sectorSize == 0, kInvalid);

    std::uint32_t least = descriptor.clusterSize / sectorSize;
    // A unit above 32 KB is more than a cluster can be, so it does not raise the minimum; layOut
    // still aligns the data area to it.
    if (descriptor.allocationUnit <= kLargestCluster) {
        least = std::max(least, alignmentOf(descriptor));
    }
    // A minimum of 3 sectors becomes 4, as clusters are powers of two. Without a minimum, a given
    // size of 0 passes through and leaves the choice to chooseClusterSize.
    const Preselection chosen =
        given < least ? fitToCluster(descriptor, std::bit_ceil(least)) : Preselection{descriptor.type, given};
    // A type still open counts as one with a root area. With sectors of 512 bytes that is 32
    // sectors, so the volume needs at least 97.
    const std::uint32_t rootSectors = chosen.type == FatType::Fat32 ? 0 : kRootEntries * kEntrySize / sectorSize;
    require(descriptor.sectorCount > rootSectors + kFewestDataSectors, kNoSpace);
    return chosen;
}

std::uint32_t Geometry::rootSectors() const {
    // 100 entries of 32 bytes fill 6.25 sectors of 512 bytes and so take 7. FAT32 has no such
    // entries and gets 0.
    return divideRoundingUp(rootEntries * kEntrySize, sectorSize);
}

Geometry Geometry::read(cc::ByteView bootSector, const VolumeDescriptor& descriptor) {
    Geometry geometry;
    cc::ByteReader reader(bootSector);
    const std::uint8_t jump = reader.u8();
    // The rest of the jump and the eight bytes of the system name.
    reader.skip(10);
    geometry.sectorSize = reader.le<std::uint16_t>();
    geometry.sectorsPerCluster = reader.u8();
    geometry.reservedSectors = reader.le<std::uint16_t>();
    geometry.tableCount = reader.u8();
    geometry.rootEntries = reader.le<std::uint16_t>();
    const auto shortCount = reader.le<std::uint16_t>();
    const std::uint8_t media = reader.u8();
    geometry.tableSectors = reader.le<std::uint16_t>();
    // Sectors per track, heads and first sector, which take 2, 2 and 4 bytes.
    reader.skip(8);
    const auto longCount = reader.le<std::uint32_t>();
    geometry.sectorCount = shortCount != 0 ? shortCount : longCount;

    require(cc::loadLe<std::uint16_t>(bootSector.subspan(kBootSignatureOffset)) == kBootSignature, kInvalid);
    require((jump == 0xE9 || jump == 0xEB) && media >= 0xF0 && (shortCount == 0 || longCount == 0), kInvalid);
    // The single-bit test also refuses 0, by which countClusters would divide.
    require(geometry.sectorSize == descriptor.sectorSize && std::has_single_bit(geometry.sectorsPerCluster), kInvalid);
    require(geometry.reservedSectors != 0 && geometry.tableCount != 0, kInvalid);
    require(geometry.sectorCount <= descriptor.sectorCount, kInvalid);
    require(descriptor.deviceSectors == 0 || geometry.sectorCount <= descriptor.deviceSectors, kInvalid);

    const bool isFat32 = shortCount == 0 && geometry.rootEntries == 0 && geometry.tableSectors == 0;
    if (isFat32) {
        readFat32Fields(reader, geometry);
    } else {
        countClusters(geometry, kInvalid);
    }
    geometry.type = typeFor(geometry.clusterLimit);
    // The fields were read by their shape, so a FAT32 layout with too few clusters, or the
    // reverse, is refused.
    require(isFat32 == (geometry.type == FatType::Fat32), kInvalid);
    // Each number below the limit needs an entry. A FAT12 limit of 2849 takes 34188 bits, and 9
    // sectors of 512 bytes have 36864.
    require(std::uint64_t{geometry.tableSectors} * geometry.sectorSize * 8 >=
                std::uint64_t{geometry.clusterLimit} * geometry.bitsPerEntry(),
            kInvalid);
    return geometry;
}

Geometry Geometry::layOut(const VolumeDescriptor& descriptor, Preselection preselection) {
    const std::uint32_t alignment = std::max<std::uint32_t>(alignmentOf(descriptor), 1);
    // Padding adds reserved sectors, which can change the table size, so each try is a full
    // layout. For 100000 sectors of 512 bytes as FAT12 with 32 per cluster, an alignment of 32 and
    // first sector 0, the data area starts at 53 without padding and at 64 with 11.
    for (std::uint32_t padding = 0;; ++padding) {
        const Geometry geometry = layOutPadded(descriptor, preselection, padding);
        if ((descriptor.firstSector + geometry.firstDataSector()) % alignment == 0) {
            return geometry;
        }
    }
}

}  // namespace fs::fat
