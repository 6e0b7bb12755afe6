// A byte-addressed device with a partition table (docs/eeprom.md). One task uses an EEPROM object at a time; several
// objects may share a device, but nothing coordinates their changes.
#pragma once

#include "cal/eeprom/partition_interface.h"

namespace cal {

using PartitionList = std::vector<std::unique_ptr<IPartition>>;
using PartitionSizes = std::vector<std::uint32_t>;

constexpr std::uint8_t kLocalPartition = 0;
// Takes whatever space the others leave.
constexpr std::uint8_t kGlobalPartition = 1;
constexpr std::uint8_t kJournalPartition = 2;

// The only EEPROM that has reverse blocks.
constexpr const char* kControllerEepromName = "ctrlEE";

class IEeprom {
public:
    virtual ~IEeprom() = default;

    // Both are cut at the capacity, and answer the number of bytes moved: 0 when the device failed.
    [[nodiscard]] virtual std::uint32_t read(std::uint32_t offset, std::uint8_t* buffer,
                                             std::uint32_t length) const = 0;
    [[nodiscard]] virtual std::uint32_t write(std::uint32_t offset, const std::uint8_t* bytes,
                                              std::uint32_t length) = 0;

    // Finishes a change of the table that a reset interrupted, reads the table, and scans the blocks of all but the
    // journal. The list is empty without a valid table. This and the next five replace the partition objects.
    virtual PartitionList& initPartitions(bool deferBlockScan) = 0;
    // Writes a table of empty partitions, but for the board's identity, which stays in the local partition. The list
    // is empty on failure.
    virtual PartitionList& createPartitions(PartitionSizes sizes) = 0;

    // These keep all blocks, and log why they answer false. A change that does not fit leaves the device untouched.
    // A reset at any write leaves the old table with all that it held, or the new one with all that it holds, once the
    // next initPartitions has run; a failed write may leave the change to the next initPartitions.
    [[nodiscard]] virtual bool resizePartition(std::uint8_t index, std::uint32_t newSize) = 0;
    // Only the journal can be added and removed.
    [[nodiscard]] virtual bool addPartition(std::uint8_t index, std::uint32_t size) = 0;
    [[nodiscard]] virtual bool removePartition(std::uint8_t index) = 0;
    // Empties a partition, through a change as safe as those above. The local partition keeps the identity.
    [[nodiscard]] virtual bool formatPartition(std::uint8_t index) = 0;

    virtual std::uint32_t capacity() const = 0;
    // Without the table.
    virtual std::uint32_t dataCapacity() const = 0;
    virtual PartitionList& partitions() = 0;
    virtual bool isEraseRestricted() const = 0;
    virtual const std::string& name() const = 0;

    virtual bool isSupportedFilePathIdentifier(std::uint16_t id) const = 0;
    virtual bool isSupportedPartitionCount(std::uint8_t count) const = 0;
    // Both judge the first `count` sizes.
    virtual bool areSizesValid(std::uint8_t count, const PartitionSizes& sizes) const = 0;
    virtual bool sizesFillCapacity(std::uint8_t count, const PartitionSizes& sizes) const = 0;
};

}  // namespace cal
