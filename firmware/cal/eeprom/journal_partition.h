// The journal: a ring of numbered blocks in which the newest overwrites the oldest. It keeps a copy of itself in
// memory, so that adding a block reads nothing from the device.
#pragma once

#include "cal/eeprom/partition_base.h"

namespace cal {

class JournalPartition final : public PartitionBase {
public:
    using PartitionBase::PartitionBase;

    // Lists the valid blocks in the order of their offsets; none when the device cannot be read.
    std::uint32_t initBlocks() override;
    // Both continue at offset 0 when they reach the end; from beyond the end they move nothing.
    std::uint32_t read(std::uint32_t offset, std::uint8_t* buffer, std::uint32_t length) override;
    std::uint32_t write(std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t length) override;
    bool format() override;
    // Writes the image, which the caller has numbered, behind the newest block. Its length must be even.
    bool insertBlock(unsigned index, const std::uint8_t* image, std::uint32_t length) override;
    std::uint32_t freeSpace() const override { return size(); }
    // Oldest first.
    std::optional<BlockDump> dump() override;
    bool restore(const BlockDump& contents) override { return insertBlocks(0, contents.forwardBlocks); }

    bool writeEndMarker(std::uint32_t) override { return true; }
    bool insertBlockAndRelocateNextBlocks(unsigned, const std::uint8_t*, std::uint32_t) override { return false; }
    std::uint32_t appendReverseBlock(const std::string&, const cc::Bytes&) override { return 0; }
    bool eraseReverseBlocks() override { return false; }
    std::pair<std::uint32_t, std::uint32_t> unusedArea() const override { return {}; }

private:
    // Blocks lie at even offsets, so the last byte of a journal of odd size is not used.
    std::uint32_t ringSize() const { return size() & ~1U; }
    bool isLoaded() const { return !mRing.empty() || ringSize() == 0; }

    template <typename Transfer>
    std::uint32_t aroundRing(std::uint32_t offset, std::uint32_t length, Transfer transfer) const;

    cc::Bytes copyOut(std::uint32_t offset, std::uint32_t length) const;
    std::optional<BlockHeader> validBlockAt(std::uint32_t offset) const;
    void parseBufferBlocks();
    std::size_t newestBlock() const;

    cc::Bytes mRing;
    std::uint32_t mWritePosition = 0;
};

}  // namespace cal
