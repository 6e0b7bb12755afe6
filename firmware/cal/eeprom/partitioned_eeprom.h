// The partition table and all changes to it, over any device that supplies `read` and `write`.
#pragma once

#include "cal/eeprom/eeprom_interface.h"
#include "cal/eeprom/table_change.h"

namespace cal {

class PartitionedEeprom : public IEeprom {
public:
    PartitionedEeprom(std::uint32_t capacity, std::string name) : mCapacity(capacity), mName(std::move(name)) {}

    PartitionList& initPartitions(bool deferBlockScan) override;
    PartitionList& createPartitions(PartitionSizes sizes) override;
    bool resizePartition(std::uint8_t index, std::uint32_t newSize) override;
    bool addPartition(std::uint8_t index, std::uint32_t size) override;
    bool removePartition(std::uint8_t index) override;
    bool formatPartition(std::uint8_t index) override;

    std::uint32_t capacity() const override { return mCapacity; }
    std::uint32_t dataCapacity() const override;
    PartitionList& partitions() override { return mPartitions; }
    bool isEraseRestricted() const override { return false; }
    const std::string& name() const override { return mName; }
    bool isSupportedPartitionCount(std::uint8_t count) const override { return count == 2 || count == 3; }
    bool areSizesValid(std::uint8_t count, const PartitionSizes& sizes) const override;
    bool sizesFillCapacity(std::uint8_t count, const PartitionSizes& sizes) const override;

    // Writes a table with these sizes. The listed partitions keep their blocks, and so does a journal that stays where
    // it is; the others start empty. Fails as resizePartition does.
    [[nodiscard]] bool movePartitions(PartitionSizes& sizes, const std::vector<std::uint8_t>& indices);

private:
    using Starts = std::vector<std::uint32_t>;
    using Indices = std::vector<std::uint8_t>;
    struct RebuildMessages;

    Starts readPartLocator() const;
    bool writePartLocator(const Starts& starts);
    bool makeEmptyPartition(std::uint8_t index, std::uint32_t start, std::uint32_t size);
    // Partition objects for a table of `bounds`, the capacity last.
    void makePartitions(const Starts& bounds, bool deferBlockScan);

    // Gives the global partition the rest of the device. False when the others leave nothing.
    bool extendSizes(PartitionSizes& sizes) const;
    bool isCompleteLayout(const PartitionSizes& sizes) const;
    static Starts sizesToStartAddresses(const PartitionSizes& sizes);

    PartitionSizes currentSizes() const;
    // The partitions of the new layout that are not yet where it puts them.
    Indices displacedBy(const PartitionSizes& sizes) const;
    bool createBlockDumps(const Indices& indices, std::vector<BlockDump>& dumps);
    // A dump of the identity blocks, when the local partition is emptied but not kept.
    bool dumpIdentity(const Indices& kept, const Indices& emptied, std::vector<BlockDump>& dumps);
    bool restoreBlockDumps(const std::vector<BlockDump>& dumps);
    bool rebuild(const PartitionSizes& sizes, const Indices& kept, const Indices& emptied,
                 const RebuildMessages& messages);
    // Writes the new table and partitions over what this EEPROM holds.
    bool layOut(const PartitionSizes& sizes, const Indices& emptied, const std::vector<BlockDump>& dumps);

    // What became of a change of the table. `TableNotWritten`: the write of the table itself failed, after those of the
    // record and the partitions' bytes.
    enum class ChangeOutcome { Written, Failed, TableNotWritten };
    // The steps of a change of the table (table_change.h), from the device's `contents`. `Failed` when a write failed
    // before the table's or after it, or when the record finds no room, in which case nothing was written.
    ChangeOutcome commitChange(const TableChange& change, const std::vector<bool>& unused, cc::ByteView contents);
    ChangeOutcome applyChange(const TableChange& change, std::uint8_t mark);
    void finishPendingChange();
    // The change that a byte 3 of `mark` names, when its record is whole.
    std::optional<TableChange> pendingChange(std::uint8_t mark) const;

    std::uint32_t mCapacity;
    std::string mName;
    PartitionList mPartitions;
};

// One line of level 5 on the platform logger; dropped until there is one.
void logEepromError(const std::string& text);

}  // namespace cal
