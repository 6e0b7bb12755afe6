// The forward area of a partition, and the operations on the partition as a whole.
#include "cal/eeprom/partition.h"

#include "cal/eeprom/block.h"
#include "cal/eeprom/reverse_block.h"

namespace cal {

std::uint32_t Partition::initBlocks() {
    scanForwardBlocks();
    if (supportsReverseBlocks()) {
        initReverseBlocks();
    }
    return static_cast<std::uint32_t>(mBlocks.size());
}

bool Partition::scanForwardBlocks() {
    mBlocks.clear();
    mFreeStart = size();
    std::uint32_t offset = 0;
    while (size() - offset >= BlockHeader::kSize) {
        BlockHeader::Encoded record{};
        if (!readAll(*this, offset, record)) {
            return false;
        }
        const BlockHeader header = BlockHeader::decode(record);
        if (header.isEndMarker()) {
            break;
        }
        if (!header.isRemoved()) {
            mBlocks.push_back(std::make_unique<Block>(*this, mBlocks.size(), offset, header));
        }
        offset += lengthWithin(header.extent(), 0, size() - offset);
    }
    mFreeStart = offset;
    return true;
}

std::uint32_t Partition::freeSpace() const {
    const std::uint32_t used = mFreeStart + (mBlocks.empty() ? 0 : BlockHeader::kSize) + reverseAreaSize();
    return size() - std::min(used, size());
}

std::pair<std::uint32_t, std::uint32_t> Partition::unusedArea() const {
    const auto forward =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{mFreeStart} + kEndMarker.size(), size()));
    // Without reverse blocks, the terminator lies at the very end.
    const std::uint32_t reverse = std::min(size(), std::max(reverseAreaSize(), BlockHeader::kSize));
    return {forward, std::max(forward, size() - reverse)};
}

bool Partition::hasRoomUpTo(std::uint64_t end) const {
    return end + kEndMarker.size() + reverseAreaSize() <= size();
}

std::uint32_t Partition::positionOf(unsigned index) const {
    if (index == 0) {
        return 0;
    }
    return index < mBlocks.size() ? mBlocks[index]->offset() : mFreeStart;
}

bool Partition::writeEndMarker(std::uint32_t offset) {
    const cc::ByteView marker = cc::ByteView(kEndMarker).first(lengthWithin(size(), offset, BlockHeader::kSize));
    if (offset > size() || !writeAll(*this, offset, marker)) {
        return false;
    }
    mFreeStart = offset;
    return true;
}

bool Partition::insertBlock(unsigned index, const std::uint8_t* image, std::uint32_t length) {
    const std::uint32_t position = positionOf(index);
    if (index > mBlocks.size() || !hasRoomUpTo(std::uint64_t{position} + length)) {
        return false;
    }
    const bool written = write(position, image, length) == length && writeEndMarker(position + length);
    if (!written) {
        // If this fails too, the scan lists whatever the device is left with.
        static_cast<void>(writeEndMarker(position));
    }
    initBlocks();
    return written;
}

bool Partition::insertBlockAndRelocateNextBlocks(unsigned index, const std::uint8_t* image, std::uint32_t length) {
    auto images = index <= mBlocks.size() ? readBlockImages(mBlocks, index + 1) : std::nullopt;
    if (!images) {
        return false;
    }
    std::uint64_t end = std::uint64_t{positionOf(index)} + length;
    for (const cc::Bytes& later : *images) {
        end += later.size();
    }
    return hasRoomUpTo(end) && insertBlock(index, image, length) && insertBlocks(index + 1, *images);
}

bool Partition::format() {
    mBlocks.clear();
    mReverseBlocks.clear();
    const bool forwardEmpty = writeEndMarker(0);
    return writeTerminator(*this, size()) && forwardEmpty;
}

std::optional<BlockDump> Partition::dump() try {
    auto images = scanForwardBlocks() ? readBlockImages(mBlocks) : std::nullopt;
    if (!images) {
        return std::nullopt;
    }
    BlockDump contents{index(), std::move(*images), {}};
    if (supportsReverseBlocks()) {
        initReverseBlocks();
    }
    for (const auto& block : mReverseBlocks) {
        contents.reverseBlocks.push_back({block->header(), block->data()});
    }
    return contents;
} catch (const ReadFailed&) {
    return std::nullopt;
}

// By writes alone, each block after the one before: a read that fails in between would leave the partition looking
// full, and cost the blocks after it their place.
bool Partition::restore(const BlockDump& contents) try {
    std::uint32_t position = 0;
    for (const cc::Bytes& image : contents.forwardBlocks) {
        const auto length = static_cast<std::uint32_t>(image.size());
        if (!hasRoomUpTo(std::uint64_t{position} + length) || write(position, image.data(), length) != length) {
            static_cast<void>(writeEndMarker(position));
            return false;
        }
        position += length;
    }
    const bool restored =
        writeEndMarker(position) &&
        std::all_of(contents.reverseBlocks.begin(), contents.reverseBlocks.end(), [this](const auto& block) {
            return addReverseBlock(block.header, block.data) == kEndMarker.size();
        });
    return scanForwardBlocks() && restored;
} catch (const WriteFailed&) {
    return false;
} catch (const ReadFailed&) {
    return false;
}

}  // namespace cal
