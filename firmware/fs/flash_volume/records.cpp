#include "fs/flash_volume/records.h"

#include <limits>

#include "fs/port/failure.h"

namespace fs::fvol {
namespace {

constexpr std::uint32_t kEntrySize = 29;
constexpr std::uint32_t kFixedRecordSize = 27;

std::uint32_t offsetWidth(const Geometry& geometry) {
    return geometry.blockSize() <= 0xFF ? 1 : geometry.blockSize() <= 0xFFFF ? 2 : 4;
}

std::uint32_t readLink(cc::ByteReader& reader, const Geometry& geometry) {
    const std::uint32_t stored = loadNarrow(reader.take(geometry.linkWidth));
    return stored > geometry.endMarker() ? kNone : stored;
}

}  // namespace

std::uint32_t nameHash(std::string_view name) {
    std::uint32_t hash = 13;
    for (const std::uint8_t byte : cc::asBytes(name)) {
        hash = hash * 31 ^ byte;
    }
    return hash;
}

std::uint32_t DirectoryEntry::storedSize(const Geometry& /*geometry*/) {
    return kEntrySize;
}

DirectoryEntry DirectoryEntry::decode(cc::ByteView bytes, const Geometry& /*geometry*/) {
    cc::ByteReader reader(bytes);
    return {.type = reader.u8(),
            .nameKey = reader.le<std::uint32_t>(),
            .next = reader.le<EntryId>(),
            .previous = reader.le<EntryId>(),
            .record = reader.le<RecordId>(),
            .parent = reader.le<EntryId>(),
            .nameHash = reader.le<std::uint32_t>(),
            .namePage = reader.le<std::uint32_t>()};
}

void DirectoryEntry::encode(cc::ByteSpan bytes, const Geometry& /*geometry*/) const {
    cc::ByteWriter(bytes).u8(type).le(nameKey).le(next).le(previous).le(record).le(parent).le(nameHash).le(namePage);
}

std::uint32_t FileRecord::size(const Geometry& geometry) const {
    const std::uint64_t bytes = std::uint64_t{count} * geometry.blockSize() + endOffset;
    require(bytes <= std::numeric_limits<std::uint32_t>::max(), kInconsistent);
    return static_cast<std::uint32_t>(bytes);
}

void FileRecord::setSize(std::uint32_t size, const Geometry& geometry) {
    count = size / geometry.blockSize();
    endOffset = size % geometry.blockSize();
    endBlock = endOffset != 0 ? last : kNone;
}

std::uint32_t FileRecord::storedSize(const Geometry& geometry) {
    return kFixedRecordSize + 3 * geometry.linkWidth + offsetWidth(geometry);
}

FileRecord FileRecord::decode(cc::ByteView bytes, const Geometry& geometry) {
    cc::ByteReader reader(bytes);
    return {.links = reader.u8(),
            .owner = reader.le<std::uint16_t>(),
            .group = reader.le<std::uint16_t>(),
            .mode = reader.le<std::uint16_t>(),
            .modificationTime = reader.le<std::uint32_t>(),
            .accessTime = reader.le<std::uint32_t>(),
            .count = reader.le<std::uint32_t>(),
            .serial = reader.le<std::uint32_t>(),
            .attributes = reader.le<std::uint32_t>(),
            .endBlock = readLink(reader, geometry),
            .endOffset = loadNarrow(reader.take(offsetWidth(geometry))),
            .first = readLink(reader, geometry),
            .last = readLink(reader, geometry)};
}

void FileRecord::encode(cc::ByteSpan bytes, const Geometry& geometry) const {
    cc::ByteWriter writer(bytes);
    writer.u8(links).le(owner).le(group).le(mode).le(modificationTime).le(accessTime);
    writer.le(count).le(serial).le(attributes);
    storeNarrow(writer.take(geometry.linkWidth), endBlock);
    storeNarrow(writer.take(offsetWidth(geometry)), endOffset);
    storeNarrow(writer.take(geometry.linkWidth), first);
    storeNarrow(writer.take(geometry.linkWidth), last);
}

}  // namespace fs::fvol
