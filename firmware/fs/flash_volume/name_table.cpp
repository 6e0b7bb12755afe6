#include "fs/flash_volume/name_table.h"

#include <algorithm>
#include <optional>

#include "fs/api/file_status.h"
#include "fs/port/failure.h"

namespace fs::fvol {
namespace {

constexpr std::uint32_t kHighestPage = kNone - 1;

struct NameRecord {
    static constexpr std::uint32_t kHeadSize = 6;
    static constexpr std::uint32_t kSizeStep = 8;

    std::uint32_t key = 0;
    std::uint32_t size = 0;
    std::string_view name;

    static std::uint32_t sizeFor(std::string_view name) {
        return divideRoundingUp(kHeadSize + static_cast<std::uint32_t>(name.size()) + 1, kSizeStep) * kSizeStep;
    }

    // The record with which the bytes begin; nothing after the last one of a page.
    static std::optional<NameRecord> decode(cc::ByteView bytes) {
        cc::ByteReader reader(bytes);
        const auto key = reader.le<std::uint32_t>();
        const auto size = reader.le<std::uint16_t>();
        if (size == 0) {
            return std::nullopt;
        }
        require(size % kSizeStep == 0 && size <= bytes.size(), kInconsistent);
        const std::string_view text = cc::asText(reader.take(size - kHeadSize));
        const std::size_t length = text.find('\0');
        require(length != std::string_view::npos, kInconsistent);
        return NameRecord{key, size, text.substr(0, length)};
    }

    void encode(cc::ByteSpan bytes) const {
        cc::ByteWriter writer(bytes.first(size));
        writer.le(key).le(static_cast<std::uint16_t>(size)).bytes(cc::asBytes(name));
        writer.fill(writer.remaining(), 0);
    }
};

// The offset of the first record for which `stop` is true, or that of the end of the records.
template <typename Stop>
std::size_t scan(cc::ByteView body, Stop stop) {
    std::size_t offset = 0;
    for (auto record = NameRecord::decode(body); record && !stop(*record);
         record = NameRecord::decode(body.subspan(offset))) {
        offset += record->size;
    }
    return offset;
}

struct Found {
    std::size_t offset;
    NameRecord record;
};

Found find(cc::ByteView body, std::uint32_t key) {
    const std::size_t offset = scan(body, [key](const NameRecord& record) { return record.key == key; });
    const auto record = NameRecord::decode(body.subspan(offset));
    require(record.has_value(), kInconsistent);
    return {offset, *record};
}

}  // namespace

void NameTable::load(Block first) {
    mPages.load(first, kHighestPage, mPages.bodySize() - NameRecord::kSizeStep);
}

// The file API has bounded the name's length already; with large pages, that is the tighter bound.
void NameTable::checkLength(std::string_view name) const {
    require(NameRecord::sizeFor(name) <= mPages.bodySize(), kNameTooLong);
}

std::string_view NameTable::nameOf(const DirectoryEntry& entry) {
    return find(mPages.view(entry.namePage), entry.nameKey).record.name;
}

void NameTable::store(DirectoryEntry& entry, std::string_view name) {
    checkLength(name);
    const NameRecord record{entry.nameKey, NameRecord::sizeFor(name), name};
    entry.nameHash = nameHash(name);
    entry.namePage = tightestPageFor(record.size);

    const cc::ByteSpan body = mPages.change(entry.namePage, mPages.page(entry.namePage).free - record.size);
    const cc::ByteSpan room = body.subspan(scan(body, [](const NameRecord&) { return false; }));
    require(room.size() >= record.size, kInconsistent);
    record.encode(room);
}

void NameTable::release(const DirectoryEntry& entry) {
    const Found found = find(mPages.view(entry.namePage), entry.nameKey);
    // The mount has checked that the page's free room and its records add up to its size.
    const std::uint32_t free = mPages.page(entry.namePage).free + found.record.size;
    if (free == mPages.bodySize()) {
        mPages.remove(entry.namePage);
        return;
    }
    const cc::ByteSpan rest = mPages.change(entry.namePage, free).subspan(found.offset);
    std::fill(std::copy(rest.begin() + found.record.size, rest.end(), rest.begin()), rest.end(), std::uint8_t{0});
}

void NameTable::forEachKey(const std::function<void(std::uint32_t)>& visit) {
    for (const auto& [index, page] : mPages.pages()) {
        const cc::ByteView body = mPages.view(index);
        const std::size_t end = scan(body, [&](const NameRecord& record) {
            visit(record.key);
            return false;
        });
        // A page that counts more room than it has would take a name over another, or be dropped with names in it.
        require(isFilledWith(body.subspan(end), 0) && page.free == body.size() - end, kInconsistent);
    }
}

std::uint32_t NameTable::tightestPageFor(std::uint32_t size) {
    std::uint32_t tightest = kNone;
    std::uint32_t leastFree = kNone;
    for (const auto& [index, page] : mPages.pages()) {
        if (page.free >= size && page.free < leastFree) {
            tightest = index;
            leastFree = page.free;
        }
    }
    return tightest != kNone ? tightest : mPages.add(kHighestPage, mPages.bodySize());
}

}  // namespace fs::fvol
