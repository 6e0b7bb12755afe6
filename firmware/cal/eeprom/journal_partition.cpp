#include "cal/eeprom/journal_partition.h"

#include <charconv>

#include "cal/eeprom/block.h"
#include "cc/crc.h"

namespace cal {
namespace {

constexpr std::uint32_t kAlignment = 2;
constexpr char kTagLetter = 'j';
constexpr unsigned kSequenceNumbers = 1000;

// The number in a tag "j000" to "j999".
std::optional<unsigned> sequenceNumber(const BlockHeader& header) {
    const BlockHeader::Encoded record = header.encode();
    const std::string_view tag = cc::asText(record).substr(0, sizeof(header.tag));
    unsigned number = 0;
    if (tag.front() != kTagLetter || std::from_chars(tag.begin() + 1, tag.end(), number).ptr != tag.end()) {
        return std::nullopt;
    }
    return number;
}

// A block that may continue at the start of the ring.
class RingBlock final : public Block {
public:
    RingBlock(const Block& block, std::uint32_t ringSize) : Block(block), mRingSize(ringSize) {}

private:
    std::uint32_t locate(std::uint32_t offset) const override { return Block::locate(offset) % mRingSize; }

    std::uint32_t mRingSize;
};

}  // namespace

// Calls transfer(ring offset, bytes done, count) for the part up to the end and then for the rest.
template <typename Transfer>
std::uint32_t JournalPartition::aroundRing(std::uint32_t offset, std::uint32_t length, Transfer transfer) const {
    const std::uint32_t first = lengthWithin(ringSize(), offset, length);
    if (first == 0) {
        return 0;
    }
    const std::uint32_t done = transfer(offset, 0, first);
    return done < first ? done : done + transfer(0, first, std::min(length, ringSize()) - first);
}

std::uint32_t JournalPartition::read(std::uint32_t offset, std::uint8_t* buffer, std::uint32_t length) {
    return aroundRing(offset, length, [&](std::uint32_t at, std::uint32_t done, std::uint32_t count) {
        return PartitionBase::read(at, buffer + done, count);
    });
}

std::uint32_t JournalPartition::write(std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t length) {
    return aroundRing(offset, length, [&](std::uint32_t at, std::uint32_t done, std::uint32_t count) {
        return PartitionBase::write(at, bytes + done, count);
    });
}

cc::Bytes JournalPartition::copyOut(std::uint32_t offset, std::uint32_t length) const {
    cc::Bytes bytes(length);
    aroundRing(offset % ringSize(), length, [&](std::uint32_t at, std::uint32_t done, std::uint32_t count) {
        std::copy_n(mRing.begin() + at, count, bytes.begin() + done);
        return count;
    });
    return bytes;
}

std::optional<BlockHeader> JournalPartition::validBlockAt(std::uint32_t offset) const {
    if (mRing[offset] != kTagLetter) {
        return std::nullopt;
    }
    const BlockHeader header = BlockHeader::decode(copyOut(offset, BlockHeader::kSize));
    const bool valid = sequenceNumber(header) && header.size % kAlignment == 0 && header.extent() <= ringSize() &&
                       header.crc == cc::Crc32::of(copyOut(offset + BlockHeader::kSize, header.size));
    return valid ? std::optional(header) : std::nullopt;
}

void JournalPartition::parseBufferBlocks() {
    mBlocks.clear();
    for (std::uint32_t offset = 0; offset < mRing.size();) {
        if (const auto header = validBlockAt(offset)) {
            const Block block(*this, static_cast<std::uint32_t>(mBlocks.size()), offset, *header);
            mBlocks.push_back(std::make_unique<RingBlock>(block, ringSize()));
            offset += BlockHeader::kSize + header->size;
        } else {
            offset += kAlignment;
        }
    }
}

// The block at which the numbering breaks, or else the last one. There must be one.
std::size_t JournalPartition::newestBlock() const {
    const auto breaks = [](const auto& block, const auto& next) {
        return sequenceNumber(next->header()) != (sequenceNumber(block->header()).value_or(0) + 1) % kSequenceNumbers;
    };
    const auto newest = std::adjacent_find(mBlocks.begin(), mBlocks.end(), breaks);
    return std::min<std::size_t>(newest - mBlocks.begin(), mBlocks.size() - 1);
}

std::uint32_t JournalPartition::initBlocks() {
    mWritePosition = 0;
    mRing.clear();
    if (cc::Bytes ring(ringSize()); readAll(*this, 0, ring)) {
        mRing = std::move(ring);
    }
    parseBufferBlocks();
    if (!mBlocks.empty()) {
        const IBlock& newest = *mBlocks[newestBlock()];
        mWritePosition = (newest.offset() + BlockHeader::kSize + newest.header().size) % ringSize();
    }
    return static_cast<std::uint32_t>(mBlocks.size());
}

bool JournalPartition::insertBlock(unsigned, const std::uint8_t* image, std::uint32_t length) {
    if (length % kAlignment != 0 || length < BlockHeader::kSize || length >= ringSize()) {
        return false;
    }
    if (!isLoaded()) {
        initBlocks();
    }
    // Two zero bytes destroy the tag of a block that starts here, so that a torn write cannot pass for that block.
    const bool onOldBlock = std::any_of(mBlocks.begin(), mBlocks.end(),
                                        [this](const auto& block) { return block->offset() == mWritePosition; });
    cc::Bytes bytes((onOldBlock ? kAlignment : 0) + length);
    std::copy_n(image, length, bytes.end() - length);
    if (!isLoaded() || !writeAll(*this, mWritePosition, bytes)) {
        return false;
    }
    for (const std::uint8_t byte : bytes) {
        mRing[mWritePosition] = byte;
        mWritePosition = (mWritePosition + 1) % ringSize();
    }
    parseBufferBlocks();
    return true;
}

bool JournalPartition::format() {
    const bool erased = writeAll(*this, 0, cc::Bytes(ringSize(), kErasedByte));
    return initBlocks() == 0 && erased;
}

std::optional<BlockDump> JournalPartition::dump() {
    initBlocks();
    auto images = isLoaded() ? readBlockImages(mBlocks) : std::nullopt;
    if (!images) {
        return std::nullopt;
    }
    if (!images->empty()) {
        std::rotate(images->begin(), images->begin() + newestBlock() + 1, images->end());
    }
    return BlockDump{index(), std::move(*images), {}};
}

}  // namespace cal
