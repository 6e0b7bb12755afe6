// The chain of reverse blocks at the end of a partition.
#include <cinttypes>

#include "cal/eeprom/partition.h"
#include "cal/eeprom/reverse_block.h"
#include "cc/text.h"

namespace cal {

bool Partition::supportsReverseBlocks() const {
    return storage().name() == kControllerEepromName;
}

void Partition::requireReverseBlocks() const {
    if (!supportsReverseBlocks()) {
        throw std::runtime_error("Operation not supported for " + storage().name() + " EEPROM");
    }
}

const ReverseBlockList& Partition::reverseBlocks() const {
    requireReverseBlocks();
    return mReverseBlocks;
}

std::uint32_t Partition::reverseAreaSize() const {
    return mReverseBlocks.empty() ? 0 : size() - bottomOfReverseBlocks(*this) + BlockHeader::kSize;
}

BlockHeader Partition::readTrailer(std::uint32_t end) {
    BlockHeader::Encoded record{};
    const std::uint32_t count = read(end - BlockHeader::kSize, record.data(), BlockHeader::kSize);
    if (count == BlockHeader::kSize) {
        return BlockHeader::decode(record);
    }
    const std::string bytes = cc::toHex({record.data(), count}, cc::LetterCase::Upper);
    if (mReverseBlocks.empty()) {
        throw ReadFailed(cc::format("1st Read failed!, read %" PRIu32 " bytes, expected %" PRIu32 " bytes. dbgdata: %s",
                                    count, BlockHeader::kSize, bytes.c_str()));
    }
    throw ReadFailed(cc::format("2nd Read failed!, read %" PRIu32 " bytes, expected %" PRIu32
                                " bytes. Loop index is %" PRIu32 " dbgdata: %s",
                                count, BlockHeader::kSize, mReverseBlocks.back()->index(), bytes.c_str()));
}

std::uint32_t Partition::initReverseBlocks() {
    requireReverseBlocks();
    mReverseBlocks.clear();
    for (std::uint32_t end = size(); end >= BlockHeader::kSize; end = bottomOfReverseBlocks(*this)) {
        const BlockHeader header = readTrailer(end);
        if (header.tag != kValueBlockTag || header.extent() > end) {
            break;
        }
        mReverseBlocks.push_back(std::make_unique<ReverseBlock>(*this, mReverseBlocks.size(), end, header));
    }
    return static_cast<std::uint32_t>(mReverseBlocks.size());
}

std::uint32_t Partition::appendReverseBlock(const std::string& name, const cc::Bytes& data) {
    requireReverseBlocks();
    return addReverseBlock({blockTag(name), BlockHeader::kErased, static_cast<std::uint32_t>(data.size())}, data);
}

std::uint32_t Partition::addReverseBlock(const BlockHeader& header, const cc::Bytes& data) {
    if (header.extent() + (mReverseBlocks.empty() ? kEndMarker.size() : 0) > freeSpace()) {
        throw OutOfFreeSpace("Not enough space left on storage to create reverse block!");
    }
    const std::uint32_t end = bottomOfReverseBlocks(*this);
    const std::uint32_t trailer = end - BlockHeader::kSize;
    if (!writeAll(*this, trailer - header.size, data) || !writeAll(*this, trailer, header.encode())) {
        throw WriteFailed("Write did not succeed!");
    }
    mReverseBlocks.push_back(std::make_unique<ReverseBlock>(*this, mReverseBlocks.size(), end, header));
    return writeTerminator(*this, trailer - header.size) ? BlockHeader::kSize : 0;
}

bool Partition::eraseReverseBlocks() {
    requireReverseBlocks();
    mReverseBlocks.clear();
    return writeTerminator(*this, size());
}

}  // namespace cal
