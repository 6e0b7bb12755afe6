#include "cal/eeprom/reverse_block.h"

#include "cal/eeprom/partition_base.h"
#include "cc/crc.h"

namespace cal {
namespace {

cc::Bytes imageOf(cc::Bytes data, const BlockHeader& header) {
    const BlockHeader::Encoded trailer = header.encode();
    data.insert(data.end(), trailer.begin(), trailer.end());
    return data;
}

}  // namespace

std::uint32_t bottomOfReverseBlocks(const IPartition& partition) {
    const ReverseBlockList& blocks = partition.reverseBlocks();
    if (blocks.empty()) {
        return partition.size();
    }
    return blocks.back()->endOffset() - BlockHeader::kSize - blocks.back()->header().size;
}

bool writeTerminator(IPartition& partition, std::uint32_t bottom) {
    const std::uint32_t length = std::min(bottom, BlockHeader::kSize);
    return writeAll(partition, bottom - length, cc::ByteView(kEndMarker).first(length));
}

cc::Bytes ReverseBlock::data() const {
    cc::Bytes bytes(mHeader.size);
    // Zeros in place of the data would be moved, or given a valid CRC.
    if (!readAll(mPartition, dataOffset(), bytes)) {
        throw ReadFailed("Read failed!");
    }
    return bytes;
}

std::string ReverseBlock::name() const {
    return std::string(cc::asText(mHeader.encode()).substr(0, sizeof(mHeader.tag)));
}

std::uint32_t ReverseBlock::read(std::uint32_t offset, std::uint8_t* buffer, std::uint32_t length) {
    return mPartition.read(dataOffset() + offset, buffer, lengthWithin(mHeader.extent(), offset, length));
}

std::uint32_t ReverseBlock::write(std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t length) {
    if (length > offset || offset > mHeader.size) {
        throw OutOfFreeSpace("Not enough space in block!");
    }
    return mPartition.write(trailerOffset() - offset, bytes, length);
}

std::uint32_t ReverseBlock::computeCrc() const {
    return mHeader.size == 0 ? BlockHeader::kErased : cc::Crc32::of(data());
}

void ReverseBlock::updateCrc() {
    mHeader.crc = computeCrc();
    store(trailerOffset(), mHeader.encode(), "Write failed!");
}

void ReverseBlock::append(const cc::Bytes& bytes) {
    if (bytes.empty()) {
        return;
    }
    if (bytes.size() > mPartition.freeSpace()) {
        throw OutOfFreeSpace("Not enough space left on storage to append to reverse block!");
    }
    const auto length = static_cast<std::uint32_t>(bytes.size());
    const bool relocated = relocateNextBlocks(static_cast<std::int32_t>(length));
    store(dataOffset() - length, bytes, "Append data failed!");
    mHeader.size += length;
    mHeader.crc = computeCrc();
    if (relocated) {
        // The size goes first: it is what leads a scan to the blocks that were moved.
        storeTrailerWord(BlockHeader::kSizeOffset, mHeader.size, "Write size failed!");
        storeTrailerWord(BlockHeader::kCrcOffset, mHeader.crc, "Write crc failed!");
    } else {
        store(trailerOffset(), mHeader.encode(), "Write header failed!");
    }
    terminateChain("Write terminator failed!");
}

bool ReverseBlock::update(const cc::Bytes& data) {
    if (data.size() > mHeader.size + mPartition.freeSpace()) {
        return false;
    }
    const BlockHeader header{mHeader.tag, cc::Crc32::of(data), static_cast<std::uint32_t>(data.size())};
    const auto delta = static_cast<std::int32_t>(header.size - mHeader.size);
    const cc::Bytes image = imageOf(data, header);
    cc::ByteView unwritten = image;
    if (delta > 0 && relocateNextBlocks(delta)) {
        storeTrailerWord(BlockHeader::kSizeOffset, header.size, "Updating size failed!");
        unwritten = unwritten.first(header.size + BlockHeader::kSizeOffset);
    }
    store(trailerOffset() - header.size, unwritten, "Updating header and data failed!");
    mHeader = header;
    if (delta < 0) {
        relocateNextBlocks(delta);
    }
    if (delta != 0) {
        terminateChain("Updating terminator failed!");
    }
    return true;
}

bool ReverseBlock::relocateNextBlocks(std::int32_t delta) {
    const ReverseBlockList& blocks = mPartition.reverseBlocks();
    const std::size_t below = blocks.size() - mIndex - 1;
    for (std::size_t step = 0; step < below; ++step) {
        // Each block moves into space that is free by then.
        IReverseBlock& block = *blocks[delta > 0 ? blocks.size() - 1 - step : mIndex + 1 + step];
        const cc::Bytes image = imageOf(block.data(), block.header());
        block.setEndOffset(block.endOffset() - delta);
        store(block.endOffset() - static_cast<std::uint32_t>(image.size()), image, "Relocating block failed!");
    }
    return below > 0;
}

void ReverseBlock::store(std::uint32_t offset, cc::ByteView bytes, const char* failure) {
    if (!writeAll(mPartition, offset, bytes)) {
        throw WriteFailed(failure);
    }
}

void ReverseBlock::storeTrailerWord(std::uint32_t field, std::uint32_t value, const char* failure) {
    std::array<std::uint8_t, sizeof(value)> word{};
    cc::storeLe(word, value);
    store(trailerOffset() + field, word, failure);
}

void ReverseBlock::terminateChain(const char* failure) {
    if (!writeTerminator(mPartition, bottomOfReverseBlocks(mPartition))) {
        throw WriteFailed(failure);
    }
}

}  // namespace cal
