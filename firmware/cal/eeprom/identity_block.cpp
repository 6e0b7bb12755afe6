#include "cal/eeprom/identity_block.h"

#include <cstdio>

#include "cc/crc.h"

namespace {

constexpr std::uint8_t kTypeString = 16;
constexpr std::uint8_t kTypeAny = 21;
// By type code. 0 for the invalid code 0 and for the types whose size varies.
constexpr std::uint8_t kValueSizes[kTypeAny + 1] = {0, 1, 1, 2, 4, 8, 1, 2, 4, 8, 4, 8, 4, 4, 4, 4, 0, 1, 2, 4, 8, 0};

std::unique_ptr<cal::IEeprom> gEeprom;

struct Entry {
    std::uint32_t id;
    std::uint8_t type;
    std::uint16_t lengthField;
    // From the value to the end of the block.
    cc::ByteView rest;

    static Entry decode(cc::ByteReader& reader) {
        Entry entry{};
        entry.id = reader.le<std::uint32_t>();
        entry.type = reader.u8();
        reader.skip(1);
        entry.lengthField = reader.le<std::uint16_t>();
        entry.rest = cc::ByteReader(reader).rest();
        return entry;
    }

    bool hasValidType() const { return type != 0 && type <= kTypeAny; }

    // May be more than is left of the block.
    std::size_t valueSize() const {
        if (type == kTypeString) {
            return std::find(rest.begin(), rest.end(), 0) - rest.begin() + 1;
        }
        return hasValidType() && type != kTypeAny ? kValueSizes[type] : lengthField;
    }
};

std::optional<Entry> findEntry(cc::ByteView data, std::uint32_t id) {
    cc::ByteReader reader(data);
    for (Entry entry = Entry::decode(reader); reader.ok(); entry = Entry::decode(reader)) {
        if (entry.id == id) {
            return entry;
        }
        reader.skip(entry.valueSize());
        reader.skip(reader.position() % 2);
    }
    return std::nullopt;
}

bool copyValue(const Entry& entry, cc::ByteSpan out) {
    const bool inside = out.size() <= entry.rest.size();
    if (entry.type == kTypeString && (!inside || entry.rest[out.size() - 1] != 0)) {
        std::puts("CAL ERROR: Null-terminator not found.");
        return false;
    }
    if (!entry.hasValidType()) {
        std::puts("CAL ERROR: Data type not valid.");
        return false;
    }
    if (!inside || entry.valueSize() > entry.rest.size()) {
        return false;
    }
    std::copy_n(entry.rest.begin(), out.size(), out.begin());
    return true;
}

}  // namespace

void CalEepromSetStorage(std::unique_ptr<cal::IEeprom> storage) {
    gEeprom = std::move(storage);
}

bool calEepromContentCheck(cal::IBlock& block, cc::ByteSpan buffer) {
    const std::uint32_t count = block.read(0, buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    if (count != block.header().extent()) {
        std::puts("CAL: Eeprom Length missmatch");
        return false;
    }
    const cal::BlockHeader header = cal::BlockHeader::decode(buffer);
    std::copy(buffer.begin() + cal::BlockHeader::kSize, buffer.begin() + count, buffer.begin());
    if (!header.accepts(cc::Crc32::of(buffer.first(block.header().size)))) {
        std::puts("CAL: Eeprom header CRC32 missmatch");
        return false;
    }
    return true;
}

int CalEepromGetValueById(std::uint32_t id, void* out, std::uint32_t length) {
    if (!gEeprom || gEeprom->partitions().empty() || length == 0) {
        return 0;
    }
    cc::Bytes buffer(kIdentityBufferSize);
    for (const auto& block : gEeprom->partitions()[cal::kLocalPartition]->blocks()) {
        if (block->header().tag != cal::kValueBlockTag || !calEepromContentCheck(*block, buffer)) {
            continue;
        }
        const auto entry = findEntry({buffer.data(), block->header().size}, id);
        if (entry && copyValue(*entry, cc::writableBytesAt(out, length))) {
            return 1;
        }
    }
    return 0;
}
