// A plain partition: forward blocks grow up from its start, reverse blocks down from its end.
#pragma once

#include "cal/eeprom/partition_base.h"

namespace cal {

class Partition final : public PartitionBase {
public:
    using PartitionBase::PartitionBase;

    std::uint32_t initBlocks() override;
    bool format() override;
    bool writeEndMarker(std::uint32_t offset) override;
    bool insertBlock(unsigned index, const std::uint8_t* image, std::uint32_t length) override;
    bool insertBlockAndRelocateNextBlocks(unsigned index, const std::uint8_t* image, std::uint32_t length) override;
    std::uint32_t freeSpace() const override;
    std::optional<BlockDump> dump() override;
    bool restore(const BlockDump& contents) override;

    // Answers the number of reverse blocks.
    std::uint32_t initReverseBlocks();
    std::uint32_t appendReverseBlock(const std::string& name, const cc::Bytes& data) override;
    const ReverseBlockList& reverseBlocks() const override;
    bool eraseReverseBlocks() override;
    std::pair<std::uint32_t, std::uint32_t> unusedArea() const override;

private:
    // False when a read failed, so that blocks may be missing from the list.
    bool scanForwardBlocks();
    std::uint32_t positionOf(unsigned index) const;
    // Whether forward blocks up to `end`, with their end marker, leave the reverse blocks whole.
    bool hasRoomUpTo(std::uint64_t end) const;

    bool supportsReverseBlocks() const;
    void requireReverseBlocks() const;
    BlockHeader readTrailer(std::uint32_t end);
    std::uint32_t addReverseBlock(const BlockHeader& header, const cc::Bytes& data);
    // With the terminator.
    std::uint32_t reverseAreaSize() const;

    // Where the end marker lies. Until a scan has found it, no space counts as free.
    std::uint32_t mFreeStart = size();
};

}  // namespace cal
