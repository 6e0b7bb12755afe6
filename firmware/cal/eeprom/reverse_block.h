// A block of the chain that grows down from the end of a partition. The chain has no gaps, so a block that changes
// its size moves all blocks below it.
#pragma once

#include "cal/eeprom/partition_interface.h"

namespace cal {

class ReverseBlock final : public IReverseBlock {
public:
    ReverseBlock(IPartition& partition, std::uint32_t index, std::uint32_t endOffset, const BlockHeader& header)
        : mPartition(partition), mIndex(index), mEndOffset(endOffset), mHeader(header) {}

    std::uint32_t endOffset() const override { return mEndOffset; }
    const BlockHeader& header() const override { return mHeader; }
    std::uint32_t index() const override { return mIndex; }
    cc::Bytes data() const override;
    void setEndOffset(std::uint32_t endOffset) override { mEndOffset = endOffset; }
    std::uint32_t read(std::uint32_t offset, std::uint8_t* buffer, std::uint32_t length) override;
    std::uint32_t write(std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t length) override;
    void append(const cc::Bytes& bytes) override;
    bool update(const cc::Bytes& data) override;
    void updateCrc() override;
    std::uint32_t computeCrc() const override;
    std::string name() const override;

    // Moves the blocks below this one down by `delta`, or up when it is negative. False when there are none.
    bool relocateNextBlocks(std::int32_t delta);

private:
    std::uint32_t trailerOffset() const { return mEndOffset - BlockHeader::kSize; }
    std::uint32_t dataOffset() const { return trailerOffset() - mHeader.size; }

    // Each raises WriteFailed with `failure`.
    void store(std::uint32_t offset, cc::ByteView bytes, const char* failure);
    void storeTrailerWord(std::uint32_t field, std::uint32_t value, const char* failure);
    void terminateChain(const char* failure);

    IPartition& mPartition;
    std::uint32_t mIndex;
    std::uint32_t mEndOffset;
    BlockHeader mHeader;
};

// The offset of the lowest byte of the lowest block; the partition's size when it has none.
std::uint32_t bottomOfReverseBlocks(const IPartition& partition);

// Writes the terminator below `bottom`, as far as there is room for it.
[[nodiscard]] bool writeTerminator(IPartition& partition, std::uint32_t bottom);

}  // namespace cal
