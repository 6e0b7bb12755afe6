#include "fs/ftl/region.h"

#include "fs/port/failure.h"

namespace fs::ftl {
namespace {

constexpr std::uint32_t kSignature = 0x424D3100;
constexpr std::uint32_t kKindMask = 0xFF;

constexpr std::uint32_t kKindOffset = 3;
constexpr std::uint32_t kWearOffset = 4;
constexpr std::uint32_t kStateOffset = 8;
constexpr std::uint32_t kTagsOffset = 12;
constexpr std::uint32_t kTagSize = 4;

constexpr unsigned kGenerationShift = 22;
constexpr std::uint32_t kGenerationMask = (MapTag::kGenerations - 1) << kGenerationShift;
constexpr std::uint32_t kNotCommitted = 0xFF000000;

void check(int chipResult) {
    require(chipResult == 0, kIoError);
}

}  // namespace

MapTag MapTag::decode(std::uint32_t tag) {
    return {tag & ~kGenerationMask, (tag & kGenerationMask) >> kGenerationShift};
}

BlockHeader Region::readHeader(BlockIndex block) {
    std::array<std::uint8_t, kTagsOffset> bytes{};
    check(mChip.read_data(headerAddress(block), bytes));
    cc::ByteReader reader(bytes);
    const auto first = reader.be<std::uint32_t>();
    return {.isOurs = (first & ~kKindMask) == kSignature,
            .kind = static_cast<BlockKind>(first & kKindMask),
            .wear = reader.be<std::uint32_t>(),
            .state = reader.be<std::uint32_t>()};
}

void Region::erase(BlockIndex block, std::uint32_t wear) {
    // An erase that the power interrupts sets some bits and leaves others. Under a surviving signature that can turn
    // an old map block into the newest one, or a used block into a free one.
    if (readHeader(block).isOurs) {
        check(mChip.writeLong(headerAddress(block), 0));
    }
    check(mChip.eraseBlock(headerAddress(block)));
    check(mChip.writeLong(headerAddress(block) + kWearOffset, wear));
}

void Region::writeState(BlockIndex block, std::uint32_t state) {
    check(mChip.writeLong(headerAddress(block) + kStateOffset, state));
}

void Region::sign(BlockIndex block, BlockKind kind) {
    check(mChip.writeLong(headerAddress(block), kSignature | static_cast<std::uint8_t>(kind)));
}

void Region::writeKind(BlockIndex block, BlockKind kind) {
    check(mChip.writeByte(headerAddress(block) + kKindOffset, static_cast<std::uint8_t>(kind)));
}

std::vector<std::uint32_t> Region::readTags(BlockIndex block) {
    cc::Bytes bytes(mLayout.payloadSectors * kTagSize);
    check(mChip.read_data(headerAddress(block) + kTagsOffset, bytes));
    std::vector<std::uint32_t> tags(mLayout.blockSectors);
    cc::ByteReader reader(bytes);
    for (std::uint32_t index = mLayout.headerSectors; index < tags.size(); ++index) {
        tags[index] = reader.be<std::uint32_t>();
    }
    return tags;
}

std::uint32_t Region::readTag(PhysicalSector sector) {
    std::uint32_t tag = 0;
    check(mChip.read_long(tagAddress(sector), tag));
    return tag;
}

void Region::writeTag(PhysicalSector sector, std::uint32_t tag) {
    check(mChip.writeLong(tagAddress(sector), tag));
}

// In two steps, so that a tag that was half written can never be taken for another page's.
void Region::commitMapTag(PhysicalSector sector, MapTag tag) {
    writeTag(sector, kNotCommitted | tag.generation << kGenerationShift | tag.page);
    check(mChip.writeByte(tagAddress(sector), 0));
}

void Region::read(PhysicalSector first, cc::ByteSpan sectors) {
    check(mChip.read_data(addressOf(first), sectors));
}

void Region::write(PhysicalSector sector, cc::ByteView payload) {
    check(mChip.write_data(addressOf(sector), payload));
}

cc::ByteView Region::readForCopy(PhysicalSector sector) {
    read(sector, mCopy);
    return mCopy;
}

std::uint32_t Region::tagAddress(PhysicalSector sector) const {
    return headerAddress(mLayout.blockOf(sector)) + kTagsOffset +
           (mLayout.indexOf(sector) - mLayout.headerSectors) * kTagSize;
}

}  // namespace fs::ftl
