// A partition of the EEPROM and the blocks in it (docs/eeprom.md).
//
// Nothing here locks: one task, the owner of the EEPROM object, uses them. Every `read` and `write` is cut at the end
// of its object and answers the number of bytes moved, 0 when the device failed. Exceptions of the bus pass through.
// Block objects live until the next scan of their partition.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cal/eeprom/block_header.h"

namespace cal {

class IPartition;
class IEeprom;

class OutOfFreeSpace : public std::runtime_error {
public:
    using runtime_error::runtime_error;
};

class WriteFailed : public std::runtime_error {
public:
    using runtime_error::runtime_error;
};

class ReadFailed : public std::runtime_error {
public:
    using runtime_error::runtime_error;
};

// A forward block: its record, then its data. Offsets count from the start of the record.
class IBlock {
public:
    virtual ~IBlock() = default;

    [[nodiscard]] virtual std::uint32_t read(std::uint32_t offset, std::uint8_t* buffer, std::uint32_t length) = 0;
    [[nodiscard]] virtual std::uint32_t write(std::uint32_t offset, const std::uint8_t* bytes,
                                              std::uint32_t length) = 0;
    virtual IPartition& partition() const = 0;
    virtual std::uint32_t index() const = 0;
    // Of the record, in the partition.
    virtual std::uint32_t offset() const = 0;
    virtual const BlockHeader& header() const = 0;
};

// A reverse block: its data, then its record. A failing device raises ReadFailed or WriteFailed.
class IReverseBlock {
public:
    virtual ~IReverseBlock() = default;

    // In the partition, just above the record.
    virtual std::uint32_t endOffset() const = 0;
    virtual const BlockHeader& header() const = 0;
    // 0 is the topmost block.
    virtual std::uint32_t index() const = 0;
    virtual cc::Bytes data() const = 0;
    virtual void setEndOffset(std::uint32_t endOffset) = 0;
    // `offset` counts up from the first data byte.
    [[nodiscard]] virtual std::uint32_t read(std::uint32_t offset, std::uint8_t* buffer, std::uint32_t length) = 0;
    // `offset` counts down from the record. Raises OutOfFreeSpace outside the data, and leaves the CRC as it is.
    [[nodiscard]] virtual std::uint32_t write(std::uint32_t offset, const std::uint8_t* bytes,
                                              std::uint32_t length) = 0;
    // The block grows downward, so the new bytes come first in data(). Raises OutOfFreeSpace with nothing changed.
    virtual void append(const cc::Bytes& bytes) = 0;
    // Replaces the data. False, with nothing changed, when they do not fit.
    [[nodiscard]] virtual bool update(const cc::Bytes& data) = 0;
    virtual void updateCrc() = 0;
    // 0xFFFFFFFF for an empty block, for which update() stores 0.
    virtual std::uint32_t computeCrc() const = 0;
    virtual std::string name() const = 0;
};

using BlockList = std::vector<std::unique_ptr<IBlock>>;
using ReverseBlockList = std::vector<std::unique_ptr<IReverseBlock>>;

// The contents of a partition, held in memory while the partition is moved.
struct BlockDump {
    struct Reverse {
        BlockHeader header;
        cc::Bytes data;
    };

    std::uint8_t partitionIndex = 0;
    // Record and data of each.
    std::vector<cc::Bytes> forwardBlocks;
    std::vector<Reverse> reverseBlocks;

    // With the end marker of each kind of block that there is.
    std::uint64_t requiredSize() const;
};

class IPartition {
public:
    virtual ~IPartition() = default;

    // Lists the blocks anew and answers the number of forward ones. Whatever the device holds, only a failed read of
    // the reverse area raises (ReadFailed).
    virtual std::uint32_t initBlocks() = 0;
    [[nodiscard]] virtual std::uint32_t read(std::uint32_t offset, std::uint8_t* buffer, std::uint32_t length) = 0;
    [[nodiscard]] virtual std::uint32_t write(std::uint32_t offset, const std::uint8_t* bytes,
                                              std::uint32_t length) = 0;
    [[nodiscard]] virtual bool format() = 0;
    // Ends the forward blocks at `offset`. The list is not scanned again.
    [[nodiscard]] virtual bool writeEndMarker(std::uint32_t offset) = 0;
    // Writes a whole block (record and data) as block `index`, dropping that block and all later ones. False for lack
    // of space, with nothing changed, or for a failed write, after which the blocks end at `index`.
    [[nodiscard]] virtual bool insertBlock(unsigned index, const std::uint8_t* image, std::uint32_t length) = 0;
    // The same, but the later blocks are kept.
    [[nodiscard]] virtual bool insertBlockAndRelocateNextBlocks(unsigned index, const std::uint8_t* image,
                                                                std::uint32_t length) = 0;
    // Adds a block below the others, without a CRC until its updateCrc(). Answers the number of terminator bytes
    // written, 12 on success. Raises OutOfFreeSpace or WriteFailed.
    virtual std::uint32_t appendReverseBlock(const std::string& name, const cc::Bytes& data) = 0;
    // Topmost first. The three reverse operations raise std::runtime_error on any EEPROM but the controller EEPROM.
    virtual const ReverseBlockList& reverseBlocks() const = 0;
    virtual IEeprom& storage() const = 0;
    virtual std::uint8_t index() const = 0;
    virtual std::uint32_t start() const = 0;
    virtual std::uint32_t size() const = 0;
    // The first block of either kind takes 12 bytes more than its own, for its end marker.
    virtual std::uint32_t freeSpace() const = 0;
    virtual const BlockList& blocks() const = 0;
    [[nodiscard]] virtual bool eraseReverseBlocks() = 0;
    // The bytes, from the start of the partition, that no block, end marker or terminator takes, as last scanned.
    // Empty for the journal, whose ring may hold a block anywhere.
    virtual std::pair<std::uint32_t, std::uint32_t> unusedArea() const = 0;

    // Scans the partition and reads all blocks. Empty when any of it could not be read.
    [[nodiscard]] virtual std::optional<BlockDump> dump() = 0;
    // Fills an empty partition, keeping every stored CRC. False when a write failed, or the read that lists the
    // blocks again.
    [[nodiscard]] virtual bool restore(const BlockDump& contents) = 0;
};

}  // namespace cal
