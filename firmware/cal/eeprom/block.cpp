/*
 * Moves a block's bytes to and from its partition, collects whole blocks as images, and adds up
 * the space a dump takes. Offsets count from the block's 12-byte record, so its data starts at 12.
 */
#include "cal/eeprom/block.h"

namespace cal {

// The stored size may be anything, so the partition's size bounds the offset too.
std::uint32_t Block::cut(std::uint32_t offset, std::uint32_t length) const {
    return lengthWithin(std::min<std::uint64_t>(mHeader.extent(), mPartition.size()), offset, length);
}

std::uint32_t Block::read(std::uint32_t offset, std::uint8_t* buffer, std::uint32_t length) {
    return mPartition.read(locate(offset), buffer, cut(offset, length));
}

std::uint32_t Block::write(std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t length) {
    return mPartition.write(locate(offset), bytes, cut(offset, length));
}

std::optional<std::vector<cc::Bytes>> readBlockImages(const BlockList& blocks, std::size_t first) {
    std::vector<cc::Bytes> images;
    for (std::size_t i = first; i < blocks.size(); ++i) {
        IBlock& block = *blocks[i];
        const std::uint32_t length = lengthWithin(block.header().extent(), 0, block.partition().size());
        // Compared with the full extent, not the cut length: a stored size of 5000 in a 4096-byte
        // partition reads at most 4096 of 5012 bytes and fails.
        if (block.read(0, images.emplace_back(length).data(), length) != block.header().extent()) {
            return std::nullopt;
        }
    }
    return images;
}

std::uint64_t BlockDump::requiredSize() const {
    // An image of 112 bytes and a reverse block of size 20 need 12 + 12 + 112 + 32 = 168.
    std::uint64_t size =
        (forwardBlocks.empty() ? 0 : kEndMarker.size()) + (reverseBlocks.empty() ? 0 : kEndMarker.size());
    for (const cc::Bytes& image : forwardBlocks) {
        size += image.size();
    }
    for (const Reverse& block : reverseBlocks) {
        size += block.header.extent();
    }
    return size;
}

}  // namespace cal
