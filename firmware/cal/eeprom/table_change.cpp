#include "cal/eeprom/table_change.h"

#include <bit>

#include "cc/crc.h"

namespace cal {
namespace {

constexpr unsigned kMarkBits = 8;

std::size_t encodedSize(const TableChange& change) {
    std::size_t size = sizeof(std::uint32_t) + change.table.size() + sizeof(std::uint32_t);
    for (const ByteRun& run : change.runs) {
        size += 2 * sizeof(std::uint32_t) + run.bytes.size();
    }
    return size;
}

}  // namespace

TableChange TableChange::between(cc::ByteView before, cc::ByteView after, std::uint32_t tableSize) {
    TableChange change;
    change.table.assign(after.begin(), after.begin() + tableSize);
    change.table[kMarkOffset] = 0;
    for (std::size_t offset = tableSize; offset < after.size();) {
        if (offset < before.size() && before[offset] == after[offset]) {
            ++offset;
            continue;
        }
        const std::size_t first = offset;
        while (offset < after.size() && (offset >= before.size() || before[offset] != after[offset])) {
            ++offset;
        }
        change.runs.push_back(
            {static_cast<std::uint32_t>(first), cc::Bytes(after.begin() + first, after.begin() + offset)});
    }
    return change;
}

cc::Bytes TableChange::encode() const {
    cc::Bytes record(BlockHeader::kSize + encodedSize(*this));
    const cc::ByteSpan data = cc::ByteSpan(record).subspan(BlockHeader::kSize);
    cc::ByteWriter writer(data);
    writer.le(static_cast<std::uint32_t>(table.size())).bytes(table).le(static_cast<std::uint32_t>(runs.size()));
    for (const ByteRun& run : runs) {
        writer.le(run.offset).le(static_cast<std::uint32_t>(run.bytes.size())).bytes(run.bytes);
    }
    const BlockHeader header{kTag, cc::Crc32::of(data), static_cast<std::uint32_t>(data.size())};
    cc::ByteWriter(record).bytes(header.encode());
    return record;
}

std::optional<TableChange> TableChange::decode(cc::ByteView record) {
    if (record.size() < BlockHeader::kSize) {
        return std::nullopt;
    }
    const BlockHeader header = BlockHeader::decode(record);
    if (header.tag != kTag || header.extent() > record.size()) {
        return std::nullopt;
    }
    const cc::ByteView data = record.subspan(BlockHeader::kSize, header.size);
    if (header.crc != cc::Crc32::of(data)) {
        return std::nullopt;
    }
    cc::ByteReader reader(data);
    TableChange change;
    const cc::ByteView table = reader.take(reader.le<std::uint32_t>());
    change.table.assign(table.begin(), table.end());
    for (std::uint32_t count = reader.le<std::uint32_t>(); reader.ok() && count > 0; --count) {
        const auto offset = reader.le<std::uint32_t>();
        const cc::ByteView bytes = reader.take(reader.le<std::uint32_t>());
        change.runs.push_back({offset, cc::Bytes(bytes.begin(), bytes.end())});
    }
    if (!reader.ok() || reader.remaining() != 0 || change.table.size() <= kMarkOffset) {
        return std::nullopt;
    }
    return change;
}

std::vector<std::uint32_t> TableChange::places() {
    std::vector<std::uint32_t> offsets;
    for (unsigned bit = 0; bit < kMarkBits; ++bit) {
        offsets.push_back(kPageSize << bit);
    }
    return offsets;
}

std::uint8_t TableChange::markOf(std::uint32_t place) {
    return static_cast<std::uint8_t>(place / kPageSize);
}

std::optional<std::uint32_t> TableChange::placeOf(std::uint8_t mark) {
    return std::has_single_bit(mark) ? std::optional(std::uint32_t{mark} * kPageSize) : std::nullopt;
}

}  // namespace cal
