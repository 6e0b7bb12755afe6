// A forward block of a partition or of the journal.
#pragma once

#include "cal/eeprom/partition_interface.h"

namespace cal {

class Block : public IBlock {
public:
    Block(IPartition& partition, std::uint32_t index, std::uint32_t offset, const BlockHeader& header)
        : mPartition(partition), mIndex(index), mOffset(offset), mHeader(header) {}

    std::uint32_t read(std::uint32_t offset, std::uint8_t* buffer, std::uint32_t length) override;
    std::uint32_t write(std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t length) override;
    IPartition& partition() const override { return mPartition; }
    std::uint32_t index() const override { return mIndex; }
    std::uint32_t offset() const override { return mOffset; }
    const BlockHeader& header() const override { return mHeader; }

protected:
    // Where a byte of the block lies in the partition.
    virtual std::uint32_t locate(std::uint32_t offset) const { return mOffset + offset; }

private:
    std::uint32_t cut(std::uint32_t offset, std::uint32_t length) const;

    IPartition& mPartition;
    std::uint32_t mIndex;
    std::uint32_t mOffset;
    BlockHeader mHeader;
};

// Record and data of each block from `first` on. Empty when one of them cannot be read whole.
[[nodiscard]] std::optional<std::vector<cc::Bytes>> readBlockImages(const BlockList& blocks, std::size_t first = 0);

}  // namespace cal
