// Changes to the partition table. All that can refuse a change is checked before the first byte is written.
#include <algorithm>
#include <numeric>
#include <utility>

#include "cal/eeprom/eeprom_copy.h"
#include "cal/eeprom/journal_partition.h"
#include "cal/eeprom/partition.h"
#include "cal/eeprom/partitioned_eeprom.h"

namespace cal {
namespace {

bool refuse(const std::string& reason) {
    logEepromError(reason);
    return false;
}

// The bytes that no partition of any of the layouts uses.
std::vector<bool> unusedBytes(std::uint32_t capacity, std::initializer_list<IEeprom*> layouts) {
    std::vector<bool> unused(capacity, true);
    const auto markUsed = [&unused](std::uint32_t from, std::uint32_t to) {
        std::fill(unused.begin() + from, unused.begin() + std::max(from, to), false);
    };
    // The table's page, which a change writes last.
    markUsed(0, std::min(capacity, TableChange::kPageSize));
    for (IEeprom* layout : layouts) {
        for (const auto& partition : layout->partitions()) {
            const auto [begin, end] = partition->unusedArea();
            markUsed(partition->start(), partition->start() + begin);
            markUsed(partition->start() + end, partition->start() + partition->size());
        }
    }
    return unused;
}

std::vector<std::uint8_t> indicesBelow(std::size_t count) {
    std::vector<std::uint8_t> indices(count);
    std::iota(indices.begin(), indices.end(), std::uint8_t{0});
    return indices;
}

}  // namespace

struct PartitionedEeprom::RebuildMessages {
    std::string operation;
    const char* dumpFailed;
    const char* restoreFailed;
};

PartitionList& PartitionedEeprom::createPartitions(PartitionSizes sizes) {
    // The identity is found through the table on the device.
    if (mPartitions.empty()) {
        initPartitions(true);
    }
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

bool PartitionedEeprom::resizePartition(std::uint8_t index, std::uint32_t newSize) {
    if (index >= mPartitions.size()) {
        return refuse("resizePartition: partition does not exist");
    }
    if (index == kGlobalPartition) {
        return refuse(
            std::string("resizePartition") +
            ": global partition cannot be directly resized, only indirectly by resizing some other partition");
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

bool PartitionedEeprom::movePartitions(PartitionSizes& sizes, const Indices& indices) {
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

bool PartitionedEeprom::addPartition(std::uint8_t index, std::uint32_t size) {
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

bool PartitionedEeprom::removePartition(std::uint8_t index) {
    if (index != kJournalPartition || mPartitions.size() != kJournalPartition + 1) {
        return refuse("removePartition: currently only supporting removing journal partition");
    }
    PartitionSizes sizes = currentSizes();
    sizes.pop_back();
    return movePartitions(sizes, {kLocalPartition, kGlobalPartition}) ||
           refuse("removePartition: error while moving partition data");
}

bool PartitionedEeprom::formatPartition(std::uint8_t index) {
    if (index >= mPartitions.size()) {
        return refuse("formatPartition: partition does not exist");
    }
    return rebuild(currentSizes(), {}, {index},
                   {"formatPartition", ": error dumping blocks", ": error restoring blocks"});
}

PartitionSizes PartitionedEeprom::currentSizes() const {
    PartitionSizes sizes;
    for (const auto& partition : mPartitions) {
        sizes.push_back(partition->size());
    }
    return sizes;
}

PartitionedEeprom::Indices PartitionedEeprom::displacedBy(const PartitionSizes& sizes) const {
    const Starts starts = sizesToStartAddresses(sizes);
    Indices indices = indicesBelow(sizes.size());
    std::erase_if(indices, [&](std::uint8_t i) {
        return i < mPartitions.size() && mPartitions[i]->start() == starts[i] && mPartitions[i]->size() == sizes[i];
    });
    return indices;
}

bool PartitionedEeprom::createBlockDumps(const Indices& indices, std::vector<BlockDump>& dumps) {
    for (const std::uint8_t index : indices) {
        auto dump = index < mPartitions.size() ? mPartitions[index]->dump() : std::nullopt;
        if (!dump) {
            return false;
        }
        dumps.push_back(std::move(*dump));
    }
    return true;
}

// The identity is the one thing that no update brings back, so emptying the local partition keeps it.
bool PartitionedEeprom::dumpIdentity(const Indices& kept, const Indices& emptied, std::vector<BlockDump>& dumps) {
    const bool lost = std::count(emptied.begin(), emptied.end(), kLocalPartition) != 0 &&
                      std::count(kept.begin(), kept.end(), kLocalPartition) == 0;
    if (!lost || mPartitions.empty()) {
        return true;
    }
    std::optional<BlockDump> local = mPartitions[kLocalPartition]->dump();
    if (!local) {
        return false;
    }
    BlockDump identity{kLocalPartition, {}, {}};
    for (cc::Bytes& image : local->forwardBlocks) {
        if (BlockHeader::decode(image).tag == kValueBlockTag) {
            identity.forwardBlocks.push_back(std::move(image));
        }
    }
    if (!identity.forwardBlocks.empty()) {
        dumps.push_back(std::move(identity));
    }
    return true;
}

// One partition that fails does not cost the others their blocks.
bool PartitionedEeprom::restoreBlockDumps(const std::vector<BlockDump>& dumps) {
    bool restored = true;
    for (const BlockDump& dump : dumps) {
        const bool exists = dump.partitionIndex < mPartitions.size();
        restored = exists && mPartitions[dump.partitionIndex]->restore(dump) && restored;
    }
    return restored;
}

bool PartitionedEeprom::rebuild(const PartitionSizes& sizes, const Indices& kept, const Indices& emptied,
                                const RebuildMessages& messages) {
    std::vector<BlockDump> dumps;
    cc::Bytes contents(mCapacity);
    if (!createBlockDumps(kept, dumps) || !dumpIdentity(kept, emptied, dumps) || !readAll(*this, 0, contents)) {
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
    // A change still under way would be overtaken by this one, which moves what it may not have written yet.
    if (pendingChange(contents[TableChange::kMarkOffset])) {
        return refuse(messages.operation + ": an earlier change of the table is not finished");
    }

    // The change is laid out in memory, by the same operations that work on the device, and then written as a whole.
    EepromCopy next(contents, mName);
    if (!next.layOut(sizes, emptied, dumps)) {
        return refuse(messages.operation + messages.restoreFailed);
    }
    EepromCopy previous(contents, mName);
    previous.initPartitions(false);
    Starts bounds = sizesToStartAddresses(sizes);
    const TableChange change = TableChange::between(contents, next.image(), bounds.front());
    const bool unchanged =
        change.runs.empty() && std::equal(change.table.begin(), change.table.end(), contents.begin());
    const ChangeOutcome outcome =
        unchanged ? ChangeOutcome::Written : commitChange(change, unusedBytes(mCapacity, {&previous, &next}), contents);
    if (outcome != ChangeOutcome::Written) {
        // What reached the device is finished, or left as it was, as after a reset.
        initPartitions(false);
        return refuse(messages.operation + (outcome == ChangeOutcome::TableNotWritten ? ": writePartLocator() error"
                                                                                      : messages.restoreFailed));
    }
    bounds.push_back(mCapacity);
    makePartitions(bounds, false);
    return true;
}

bool PartitionedEeprom::layOut(const PartitionSizes& sizes, const Indices& emptied,
                               const std::vector<BlockDump>& dumps) {
    const Starts starts = sizesToStartAddresses(sizes);
    if (!writePartLocator(starts)) {
        return false;
    }
    mPartitions.clear();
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
    return restoreBlockDumps(dumps) && complete;
}

}  // namespace cal
