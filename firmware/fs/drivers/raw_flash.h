// A region of flash as plain bytes. One erase block is buffered, and written back by erasing and programming it.
// Results are 0 or an errno value. Nothing here throws or uses the heap, since the fatal stop writes through it.
#pragma once

#include <cstdint>
#include <vector>

#include "cc/pmr/memory_resource.h"
#include "fs/drivers/flash_chip.h"

namespace fs {

class RawFlash {
public:
    // Whether the region is made of whole erase blocks of a size that can be buffered, and lies inside the chip.
    [[nodiscard]] static bool canServe(const FlashChip& chip, const FlashRegion& region);

    RawFlash(FlashChip& chip, const FlashRegion& region, cc::pmr::memory_resource& memory);

    [[nodiscard]] std::uint32_t size() const { return mRegion.size; }
    [[nodiscard]] std::uint32_t tell() const { return mPosition; }
    [[nodiscard]] int seek(std::uint32_t position);

    // Both shorten the span from its front as they go. What lies beyond the region is left, with kInvalid.
    [[nodiscard]] int read(cc::ByteSpan& rest);
    [[nodiscard]] int write(cc::ByteView& rest);

    // After a failure the changes are still held, and the next call tries again.
    [[nodiscard]] int writeBack();

    // Erases the whole region, and forgets the buffered changes.
    [[nodiscard]] int erase();

private:
    int nextPiece(std::size_t wanted, bool overwriting, cc::ByteSpan& piece);
    int load(std::uint32_t sector);
    [[nodiscard]] cc::ByteSpan buffered(std::uint32_t sector);
    void forgetBlock();

    FlashChip& mChip;
    FlashRegion mRegion;
    std::uint32_t mPosition = 0;
    std::uint32_t mBlockOffset = 0;  // of the buffered block in the region
    std::pmr::vector<std::uint8_t> mBlock;
    std::pmr::vector<bool> mLoaded;  // for each sector
    bool mModified = false;
};

}  // namespace fs
