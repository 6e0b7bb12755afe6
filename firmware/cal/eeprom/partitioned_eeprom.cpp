// The stored partition table and the rules for its sizes.
#include "cal/eeprom/partitioned_eeprom.h"

#include <numeric>

#include "cal/eeprom/journal_partition.h"
#include "cal/eeprom/partition.h"
#include "cc/syslog/platform_log.h"

namespace cal {
namespace {

constexpr std::string_view kTableMagic = "PL";
constexpr std::uint32_t kTableHeaderSize = 4;
constexpr std::uint32_t kTableEntrySize = 4;
constexpr std::uint32_t kSmallestPartition = BlockHeader::kSize;

std::uint32_t tableSize(std::size_t count) {
    return kTableHeaderSize + kTableEntrySize * static_cast<std::uint32_t>(count);
}

std::uint64_t sumOfFirst(std::size_t count, const PartitionSizes& sizes) {
    return std::accumulate(sizes.begin(), sizes.begin() + count, std::uint64_t{0});
}

}  // namespace

void logEepromError(const std::string& text) {
    if (hasPlatformLogger()) {
        printError(text);
    }
}

PartitionedEeprom::Starts PartitionedEeprom::readPartLocator() const {
    std::array<std::uint8_t, kTableHeaderSize> header{};
    if (!readAll(*this, 0, header) || !cc::asText(header).starts_with(kTableMagic)) {
        return {};
    }
    Starts starts(header[kTableMagic.size()]);
    cc::Bytes entries(kTableEntrySize * starts.size());
    if (!readAll(*this, kTableHeaderSize, entries)) {
        return {};
    }
    cc::ByteReader reader(entries);
    std::generate(starts.begin(), starts.end(), [&reader] { return reader.le<std::uint32_t>(); });
    return starts;
}

bool PartitionedEeprom::writePartLocator(const Starts& starts) {
    cc::Bytes table(tableSize(starts.size()));
    cc::ByteWriter writer(table);
    writer.bytes(cc::asBytes(kTableMagic)).u8(static_cast<std::uint8_t>(starts.size())).u8(0);
    for (const std::uint32_t start : starts) {
        writer.le(start);
    }
    return writeAll(*this, 0, table);
}

PartitionList& PartitionedEeprom::initPartitions(bool deferBlockScan) {
    mPartitions.clear();
    finishPendingChange();
    Starts bounds = readPartLocator();
    bounds.push_back(mCapacity);
    // A later start of 0 stands for a partition that is empty.
    for (std::size_t i = bounds.size() - 1; i > 1; --i) {
        if (bounds[i - 1] == 0) {
            bounds[i - 1] = bounds[i];
        }
    }
    // A partition that began inside the table would overwrite it with its first block.
    const bool clearOfTable = bounds.size() == 1 || bounds.front() >= tableSize(bounds.size() - 1);
    if (!clearOfTable || !std::is_sorted(bounds.begin(), bounds.end())) {
        logEepromError("initPartitions: PL start addresses exceed capacity or overlap");
        return mPartitions;
    }
    makePartitions(bounds, deferBlockScan);
    return mPartitions;
}

void PartitionedEeprom::makePartitions(const Starts& bounds, bool deferBlockScan) {
    mPartitions.clear();
    const auto count = static_cast<std::uint8_t>(bounds.size() - 1);
    for (std::uint8_t index = 0; index < count; ++index) {
        const std::uint32_t size = bounds[index + 1] - bounds[index];
        if (index == kJournalPartition) {
            mPartitions.push_back(std::make_unique<JournalPartition>(*this, index, bounds[index], size));
            continue;
        }
        mPartitions.push_back(std::make_unique<Partition>(*this, index, bounds[index], size));
        if (!deferBlockScan) {
            mPartitions.back()->initBlocks();
        }
    }
}

bool PartitionedEeprom::makeEmptyPartition(std::uint8_t index, std::uint32_t start, std::uint32_t size) {
    if (index == kJournalPartition) {
        return writeAll(*this, start, cc::Bytes(size, kErasedByte));
    }
    return Partition(*this, index, start, size).format();
}

std::uint32_t PartitionedEeprom::dataCapacity() const {
    return mCapacity - tableSize(mPartitions.size());
}

bool PartitionedEeprom::areSizesValid(std::uint8_t count, const PartitionSizes& sizes) const {
    if (sizes.empty() || count > sizes.size()) {
        return false;
    }
    const std::uint64_t reserved = kTableEntrySize * sizes.size() + kSmallestPartition * (count - 1U);
    const std::uint64_t sum = sumOfFirst(count, sizes);
    return std::all_of(
               sizes.begin(), sizes.begin() + count,
               [&](std::uint32_t size) { return size >= kSmallestPartition && size + reserved <= mCapacity; }) &&
           (sum + tableSize(count) <= mCapacity || sum == mCapacity);
}

bool PartitionedEeprom::sizesFillCapacity(std::uint8_t count, const PartitionSizes& sizes) const {
    return !sizes.empty() && count <= sizes.size() && sumOfFirst(count, sizes) + tableSize(count) == mCapacity;
}

bool PartitionedEeprom::isCompleteLayout(const PartitionSizes& sizes) const {
    const auto count = static_cast<std::uint8_t>(sizes.size());
    return count == sizes.size() && areSizesValid(count, sizes) && sizesFillCapacity(count, sizes);
}

bool PartitionedEeprom::extendSizes(PartitionSizes& sizes) const {
    if (sizes.empty()) {
        return true;
    }
    std::uint32_t& rest = sizes[std::min<std::size_t>(kGlobalPartition, sizes.size() - 1)];
    const std::uint64_t needed = sumOfFirst(sizes.size(), sizes) - rest + tableSize(sizes.size());
    if (needed > mCapacity) {
        return false;
    }
    rest = mCapacity - static_cast<std::uint32_t>(needed);
    return true;
}

PartitionedEeprom::Starts PartitionedEeprom::sizesToStartAddresses(const PartitionSizes& sizes) {
    Starts starts(sizes.size());
    std::exclusive_scan(sizes.begin(), sizes.end(), starts.begin(), tableSize(sizes.size()));
    return starts;
}

// The record goes where nothing lives, so until byte 3 names it the old table holds all that it held. From then on,
// every write is repeated by the next initPartitions, until byte 3 is 0 again.
PartitionedEeprom::ChangeOutcome PartitionedEeprom::commitChange(const TableChange& change,
                                                                 const std::vector<bool>& unused,
                                                                 cc::ByteView contents) {
    const cc::Bytes record = change.encode();
    const auto fits = [&](std::uint32_t place) {
        return place + record.size() <= unused.size() &&
               std::all_of(unused.begin() + place, unused.begin() + place + record.size(),
                           [](bool free) { return free; });
    };
    const std::vector<std::uint32_t> places = TableChange::places();
    const auto place = std::find_if(places.begin(), places.end(), fits);
    if (place == places.end()) {
        logEepromError("the change of the table needs " + std::to_string(record.size()) +
                       " free bytes, at a place that a mark can name");
        return ChangeOutcome::Failed;
    }
    const std::uint8_t mark = TableChange::markOf(*place);
    if (!writeAll(*this, *place, record) || !writeAll(*this, TableChange::kMarkOffset, {&mark, 1})) {
        return ChangeOutcome::Failed;
    }
    if (const ChangeOutcome applied = applyChange(change, mark); applied != ChangeOutcome::Written) {
        return applied;
    }
    // The record's bytes are free again, and get back what they held, so that a change leaves nothing else behind. A
    // write that fails here costs nothing, but tells of a failing device all the same.
    return writeAll(*this, *place, contents.subspan(*place, record.size())) ? ChangeOutcome::Written
                                                                            : ChangeOutcome::Failed;
}

// A reset may tear any of these writes; the record still holds them all, and byte 3 keeps naming it, since the table
// is written with byte 3 as it stands.
PartitionedEeprom::ChangeOutcome PartitionedEeprom::applyChange(const TableChange& change, std::uint8_t mark) {
    for (const ByteRun& run : change.runs) {
        if (!writeAll(*this, run.offset, run.bytes)) {
            return ChangeOutcome::Failed;
        }
    }
    cc::Bytes table = change.table;
    table[TableChange::kMarkOffset] = mark;
    if (!writeAll(*this, 0, table)) {
        return ChangeOutcome::TableNotWritten;
    }
    const std::uint8_t done = 0;
    return writeAll(*this, TableChange::kMarkOffset, {&done, 1}) ? ChangeOutcome::Written : ChangeOutcome::Failed;
}

// A byte 3 that names no place, or a record that is not whole, is left alone: it was not written by a change.
void PartitionedEeprom::finishPendingChange() {
    std::array<std::uint8_t, kTableHeaderSize> header{};
    if (!readAll(*this, 0, header)) {
        return;
    }
    const std::uint8_t mark = header[TableChange::kMarkOffset];
    if (const std::optional<TableChange> change = pendingChange(mark)) {
        static_cast<void>(applyChange(*change, mark));
    }
}

std::optional<TableChange> PartitionedEeprom::pendingChange(std::uint8_t mark) const {
    const std::optional<std::uint32_t> place = TableChange::placeOf(mark);
    BlockHeader::Encoded record{};
    if (!place || *place >= mCapacity || !readAll(*this, *place, record)) {
        return std::nullopt;
    }
    const BlockHeader found = BlockHeader::decode(record);
    if (found.tag != TableChange::kTag || found.extent() > mCapacity - *place) {
        return std::nullopt;
    }
    cc::Bytes whole(static_cast<std::size_t>(found.extent()));
    return readAll(*this, *place, whole) ? TableChange::decode(whole) : std::nullopt;
}

}  // namespace cal
