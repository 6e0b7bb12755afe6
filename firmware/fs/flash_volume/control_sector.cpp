#include "fs/flash_volume/control_sector.h"

#include "cc/crc.h"

namespace fs::fvol {
namespace {

constexpr std::uint32_t kSignature = 0x54584653;
constexpr std::uint32_t kPreviousSignature = 0x54554653;
constexpr std::size_t kStatePadding = 3;
constexpr std::size_t kTrailerSize = 8;  // CRC and signature

std::uint32_t crcOf(cc::ByteView sector) {
    return cc::Crc32::of(sector.first(sector.size() - kTrailerSize));
}

bool isIntact(const ControlSector& control, cc::ByteView sector) {
    cc::ByteReader trailer(sector.last(kTrailerSize));
    const auto crc = trailer.le<std::uint32_t>();
    const auto signature = trailer.le<std::uint32_t>();
    if (control.isPreviousLayout()) {
        return signature == kPreviousSignature && control.state < ControlState::Formatting;
    }
    return signature == kSignature && crc == crcOf(sector) && control.format > ControlSector::kPreviousFormat &&
           control.format <= ControlSector::kCurrentFormat && control.state <= ControlState::Formatting;
}

bool fits(const ControlSector& control, const Geometry& installed) {
    const std::uint64_t sectors =
        std::uint64_t{control.blockCount} * control.sectorsPerBlock + control.sectorsBeforeData;
    return control.sectorSize == installed.sectorSize && control.sectorsPerBlock == installed.sectorsPerBlock &&
           (control.isPreviousLayout() ? sectors == installed.sectorCount : sectors <= installed.sectorCount);
}

bool rootsAreInRange(const VolumeRoots& roots, std::uint32_t blockCount) {
    const FreeChainEnds& free = roots.freeChain;
    const bool freeChainIsEmpty = free.count == 0 && free.first == kNone && free.last == kNone;
    return std::max({roots.nameTable, roots.entryTable, roots.recordTable}) < blockCount &&
           (freeChainIsEmpty || std::max({free.first, free.last, free.count}) < blockCount);
}

}  // namespace

std::optional<ControlSector> ControlSector::decode(cc::ByteView sector, const Geometry& installed) {
    cc::ByteReader reader(sector);
    ControlSector control;
    VolumeRoots& roots = control.roots;
    control.format = reader.le<std::uint32_t>();
    control.state = static_cast<ControlState>(reader.u8());
    reader.skip(kStatePadding);
    for (std::uint32_t* field : {&control.sectorSize, &control.sectorsPerBlock, &control.sectorsBeforeData,
                                 &control.blockCount, &roots.nextSerial, &roots.nextNameKey, &roots.nameTable,
                                 &roots.entryTable, &roots.recordTable, &roots.freeChain.first, &roots.freeChain.last,
                                 &roots.freeChain.count, &roots.removalList, &control.sequence}) {
        *field = reader.le<std::uint32_t>();
    }
    if (!isIntact(control, sector) || !fits(control, installed) || !rootsAreInRange(roots, control.blockCount)) {
        return std::nullopt;
    }
    return control;
}

void ControlSector::encode(cc::ByteSpan sector) const {
    cc::ByteWriter writer(sector);
    writer.le(format).u8(static_cast<std::uint8_t>(state)).fill(kStatePadding, 0);
    writer.le(sectorSize).le(sectorsPerBlock).le(sectorsBeforeData).le(blockCount);
    writer.le(roots.nextSerial).le(roots.nextNameKey).le(roots.nameTable).le(roots.entryTable).le(roots.recordTable);
    writer.le(roots.freeChain.first).le(roots.freeChain.last).le(roots.freeChain.count).le(roots.removalList);
    if (isPreviousLayout()) {
        writer.fill(writer.remaining() - sizeof(kPreviousSignature), 0).le(kPreviousSignature);
        return;
    }
    writer.le(sequence).le(sectorsPerBlock * sectorSize);
    writer.fill(writer.remaining() - kTrailerSize, 0);
    writer.le(crcOf(sector)).le(kSignature);
}

}  // namespace fs::fvol
