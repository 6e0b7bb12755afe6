// The blocks of a translation layer as they lie on the flash. A failure of the chip is thrown as kIoError.
#pragma once

#include <array>
#include <vector>

#include "fs/drivers/flash_chip.h"
#include "fs/ftl/layout.h"

namespace fs::ftl {

// Each follows from the one before by clearing bits.
enum class BlockKind : std::uint8_t { Free = 0xFF, InUse = 0x0F, Obsolete = 0x00 };

struct BlockHeader {
    // Any other state is the sequence number of a map block.
    static constexpr std::uint32_t kNoState = 0xFFFFFFFF;
    static constexpr std::uint32_t kFormatMarker = 0xFFFFFFFE;
    static constexpr std::uint32_t kTransfer = 0xFFFFFFFD;

    bool isOurs = false;
    BlockKind kind = BlockKind::Free;
    std::uint32_t wear = 0;  // of a transfer block: the block that it is a copy of
    std::uint32_t state = kNoState;
};

// The tag of a sector in a map block. That of a data sector is its logical number.
struct MapTag {
    static constexpr std::uint32_t kFormatMarkerPage = 0x3FFFFE;
    static constexpr std::uint32_t kGenerations = 4;

    std::uint32_t page = 0;  // beyond all pages while the tag is not committed
    std::uint32_t generation = 0;

    static MapTag decode(std::uint32_t tag);
};

class Region {
public:
    Region(FlashChip& chip, const FlashRegion& region) : mChip(chip), mBase(region.base), mLayout(region) {}

    [[nodiscard]] const Layout& layout() const { return mLayout; }

    [[nodiscard]] BlockHeader readHeader(BlockIndex block);

    // Erases the block and writes its wear word. It is not ours until sign() has followed.
    void erase(BlockIndex block, std::uint32_t wear);
    void writeState(BlockIndex block, std::uint32_t state);
    void sign(BlockIndex block, BlockKind kind);
    void writeKind(BlockIndex block, BlockKind kind);

    // Indexed like the sectors of the block, so the first few mean nothing.
    [[nodiscard]] std::vector<std::uint32_t> readTags(BlockIndex block);
    [[nodiscard]] std::uint32_t readTag(PhysicalSector sector);
    void writeTag(PhysicalSector sector, std::uint32_t tag);
    void commitMapTag(PhysicalSector sector, MapTag tag);

    void read(PhysicalSector first, cc::ByteSpan sectors);
    void write(PhysicalSector sector, cc::ByteView payload);

    // Valid until the next call.
    [[nodiscard]] cc::ByteView readForCopy(PhysicalSector sector);

private:
    [[nodiscard]] std::uint32_t addressOf(PhysicalSector sector) const { return mBase + sector * kSectorSize; }
    [[nodiscard]] std::uint32_t headerAddress(BlockIndex block) const { return addressOf(mLayout.sectorAt(block, 0)); }
    [[nodiscard]] std::uint32_t tagAddress(PhysicalSector sector) const;

    FlashChip& mChip;
    std::uint32_t mBase;
    Layout mLayout;
    std::array<std::uint8_t, kSectorSize> mCopy{};
};

}  // namespace fs::ftl
