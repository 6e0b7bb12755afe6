// Changes to the partition table. All that can refuse a change is checked before the first byte is written.
#include <algorithm>
#include <numeric>
#include <utility>

#include "cal/storage/journal_partition.h"
#include "cal/storage/partition.h"
#include "cal/storage/storage.h"

namespace cal {
namespace {

bool refuse(const std::string& reason) {
    logStorageError(reason);
    return false;
}

std::vector<std::uint8_t> indicesBelow(std::size_t count) {
    std::vector<std::uint8_t> indices(count);
    std::iota(indices.begin(), indices.end(), std::uint8_t{0});
    return indices;
}

}  // namespace

struct Storage::RebuildMessages {
    std::string operation;
    const char* dumpFailed;
    const char* restoreFailed;
};

PartitionList& Storage::createPartitions(PartitionSizes sizes) {
    const auto count = static_cast<std::uint8_t>(sizes.size());
    const bool created =
        isSupportedPartitionCount(count) && areSizesValid(count, sizes) && extendSizes(sizes) &&
        isCompleteLayout(sizes) &&
        rebuild(sizes, {}, indicesBelow(count), {"createPartitions", "", ": error emptying partitions"});
    if (!created) {
        mPartitions.clear();
    }
    return mPartitions;
}

bool Storage::resizePartition(std::uint8_t index, std::uint32_t newSize) {
    if (index >= mPartitions.size()) {
        return refuse("resizePartition: partition does not exist");
    }
    if (index == kGlobalPartition) {
        return refuse(
            "resizePartition: global partition cannot be directly resized, only indirectly by resizing some other "
            "partition");
    }
    PartitionSizes sizes = currentSizes();
    if (std::exchange(sizes[index], newSize) == newSize) {
        return refuse("resizePartition: resizing to current size");
    }
    if (!extendSizes(sizes)) {
        return refuse("resizePartition: size error (extendSizes() failed)");
    }
    if (!isCompleteLayout(sizes)) {
        return refuse("resizePartition: invalid size");
    }
    const Indices displaced = displacedBy(sizes);
    return rebuild(sizes, displaced, displaced,
                   {"resizePartition", ": error dumping blocks of partitions to be resized/moved",
                    ": error restoring blocks after resize operation"});
}

bool Storage::movePartitions(PartitionSizes& sizes, const Indices& indices) {
    if (!extendSizes(sizes)) {
        return refuse("movePartitions: other size error (extendSizes() failed)");
    }
    if (!isSupportedPartitionCount(static_cast<std::uint8_t>(sizes.size())) || !isCompleteLayout(sizes)) {
        return refuse("movePartitions: partition count or size error");
    }
    Indices kept = indices;
    Indices emptied = indicesBelow(sizes.size());
    const Indices displaced = displacedBy(sizes);
    if (sizes.size() > kJournalPartition && std::count(displaced.begin(), displaced.end(), kJournalPartition) == 0) {
        std::erase(kept, kJournalPartition);
        std::erase(emptied, kJournalPartition);
    }
    return rebuild(sizes, kept, emptied,
                   {"movePartitions", ": error dumping blocks of partitions", ": error restoring blocks"});
}

bool Storage::addPartition(std::uint8_t index, std::uint32_t size) {
    if (index != kJournalPartition || mPartitions.size() != kJournalPartition) {
        return refuse("addPartition: currently only supporting adding journal to local+global partitioned EEPROM");
    }
    PartitionSizes sizes = currentSizes();
    if (std::uint64_t{size} + sizeof(Starts::value_type) > sizes[kGlobalPartition]) {
        return refuse("addPartition: size of partition to add is too large");
    }
    sizes.push_back(size);
    return movePartitions(sizes, {kLocalPartition, kGlobalPartition}) ||
           refuse("addPartition: error while moving partition data");
}

bool Storage::removePartition(std::uint8_t index) {
    if (index != kJournalPartition || mPartitions.size() != kJournalPartition + 1) {
        return refuse("removePartition: currently only supporting removing journal partition");
    }
    PartitionSizes sizes = currentSizes();
    sizes.pop_back();
    return movePartitions(sizes, {kLocalPartition, kGlobalPartition}) ||
           refuse("removePartition: error while moving partition data");
}

PartitionSizes Storage::currentSizes() const {
    PartitionSizes sizes;
    for (const auto& partition : mPartitions) {
        sizes.push_back(partition->size());
    }
    return sizes;
}

Storage::Indices Storage::displacedBy(const PartitionSizes& sizes) const {
    const Starts starts = sizesToStartAddresses(sizes);
    Indices indices = indicesBelow(sizes.size());
    std::erase_if(indices, [&](std::uint8_t i) {
        return i < mPartitions.size() && mPartitions[i]->start() == starts[i] && mPartitions[i]->size() == sizes[i];
    });
    return indices;
}

bool Storage::createBlockDumps(const Indices& indices, std::vector<BlockDump>& dumps) {
    for (const std::uint8_t index : indices) {
        auto dump = index < mPartitions.size() ? mPartitions[index]->dump() : std::nullopt;
        if (!dump) {
            return false;
        }
        dumps.push_back(std::move(*dump));
    }
    return true;
}

// One partition that fails does not cost the others their blocks.
bool Storage::restoreBlockDumps(const std::vector<BlockDump>& dumps) {
    bool restored = true;
    for (const BlockDump& dump : dumps) {
        const bool exists = dump.partitionIndex < mPartitions.size();
        restored = exists && mPartitions[dump.partitionIndex]->restore(dump) && restored;
    }
    return restored;
}

bool Storage::rebuild(const PartitionSizes& sizes, const Indices& kept, const Indices& emptied,
                      const RebuildMessages& messages) {
    std::vector<BlockDump> dumps;
    if (!createBlockDumps(kept, dumps)) {
        return refuse(messages.operation + messages.dumpFailed);
    }
    for (const BlockDump& dump : dumps) {
        const std::uint32_t size = dump.partitionIndex < sizes.size() ? sizes[dump.partitionIndex] : 0;
        if (size == 0 || size < dump.requiredSize()) {
            return refuse(messages.operation +
                          ": new size of partition is too small to fit all existing blocks (new size = " +
                          std::to_string(size) + ", required = " + std::to_string(dump.requiredSize()) + ")");
        }
    }

    mPartitions.clear();
    const Starts starts = sizesToStartAddresses(sizes);
    // Where nothing is kept, the device holds no table until the partitions are empty: a power cut in between would
    // leave the new table over the old contents, or a torn table, and the first block of a partition anything.
    const bool keepsNothing = kept.empty();
    if (keepsNothing ? !clearPartLocator() : !writePartLocator(starts)) {
        return refuse(messages.operation + ": writePartLocator() error");
    }
    // The partitions are made from the starts just written, not from the table read back: until the dumps are
    // restored their blocks exist only in memory, so a failed read must not leave them without a partition.
    bool complete = true;
    for (std::size_t position = 0; position < sizes.size(); ++position) {
        // A table holds far fewer partitions than an index can number.
        const auto index = static_cast<std::uint8_t>(position);
        const bool empty = std::count(emptied.begin(), emptied.end(), index) != 0;
        if (index == kJournalPartition) {
            complete = (!empty || makeEmptyPartition(index, starts[index], sizes[index])) && complete;
            mPartitions.push_back(std::make_unique<JournalPartition>(*this, index, starts[index], sizes[index]));
            continue;
        }
        auto partition = std::make_unique<Partition>(*this, index, starts[index], sizes[index]);
        if (empty) {
            complete = partition->format() && complete;
        } else {
            partition->initBlocks();
        }
        mPartitions.push_back(std::move(partition));
    }
    if (keepsNothing && !writePartLocator(starts)) {
        mPartitions.clear();
        return refuse(messages.operation + ": writePartLocator() error");
    }
    return (restoreBlockDumps(dumps) && complete) || refuse(messages.operation + messages.restoreFailed);
}

}  // namespace cal
