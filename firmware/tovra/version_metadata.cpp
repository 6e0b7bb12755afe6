/*
 * Fills a map of order numbers from manifest texts, two read from EEPROM blocks and one
 * decompressed from the program itself. Each text goes through `appendManifest`, which parses it
 * and passes the entries of the first metadata element on to `appendManifestToOrderNumMap`. Since
 * an insertion never replaces an entry, the order of the sources decides which one wins. The
 * helpers report faults by exceptions, and `loadMetaData` absorbs them for the EEPROM blocks
 * alone.
 */
#include "tovra/version_metadata.h"

#include <limits>
#include <stdexcept>

#include "cal/eeprom/eeprom_storage.h"
#include "cc/crc.h"
#include "datamodel/json.h"
#include "libzelt/core/error.h"
#include "libzelt/stream/lzma_decompress.h"
#include "tovra/build_info.h"

namespace tovra {
namespace {

constexpr unsigned kEepromManifests = 2;

// Works on the decimal text: 412300002 keeps its 4, has 123 replaced by 101, and becomes
// 410100002. The first digit stays, so a ten-digit code still fits 32 bits. 0 is passed through,
// as it has no digits to replace.
std::uint32_t withControllerSlot(std::uint32_t code) {
    constexpr std::string_view kSlot = "101";
    return code == 0 ? 0 : dataModel::toIndex(std::to_string(code).replace(1, kSlot.size(), kSlot));
}

cc::Bytes checkedData(cal::IBlock& block) {
    const cal::BlockHeader& header = block.header();
    // The stored size is not trusted with an allocation.
    const std::uint32_t length = std::min(header.size, block.partition().size());
    cc::Bytes data(length);
    const std::uint32_t count = block.read(cal::BlockHeader::kSize, data.data(), length);
    // A stored size beyond the partition ends here as well, since no more than `length` bytes were
    // asked for.
    if (count != header.size) {
        throw std::runtime_error("read " + std::to_string(count) + "  bytes instead of " + std::to_string(header.size) +
                                 " bytes\n");
    }
    if (!header.accepts(cc::Crc32::of(data))) {
        throw std::runtime_error("crc32 mismatch!");
    }
    return data;
}

std::string builtInManifestText() {
    cc::Bytes text(kBuiltInManifestTextSize);
    // Goes in as the room in the buffer and comes back as the number of bytes produced.
    std::uint32_t length = kBuiltInManifestTextSize;
    const int result = zelt::lzma_decompress(kBuiltInManifest.data(),
                                             static_cast<std::uint32_t>(kBuiltInManifest.size()), text.data(), &length);
    if (result != zelt::lzma_done) {
        ZELT_RAISE("decompression error, code: %d", result);
    }
    // A stream that decodes without error but too short would leave zero bytes at the end of the
    // text.
    if (length != text.size()) {
        throw std::runtime_error("decompression error");
    }
    return std::string(cc::asText(text));
}

// The map is touched only after the whole text has been parsed and found to hold entries, so a
// text that is refused leaves it as it was.
void appendManifest(const std::string& text, OrderNumberMap& map, SlotNumberReplacementPolicy policy) {
    dataModel::v1::ManifestProject project;
    // The reader keeps what it got of a malformed text, but an entry that was cut short would be taken for true.
    if (!dataModel::Json::deserialize(text, project) || project.Metadata.empty() ||
        project.Metadata.front().Manifest.empty()) {
        throw std::runtime_error("Version manifest is not compatible anymore!");
    }
    appendManifestToOrderNumMap(project.Metadata.front().Manifest, map, policy);
}

}  // namespace

void loadJsonFromEEPROM(std::string& out, unsigned index) {
    const std::unique_ptr<cal::IEeprom> eeprom = cal::makeControllerEeprom();
    const cal::PartitionList& partitions = eeprom->initPartitions(false);
    if (partitions.size() <= cal::kGlobalPartition) {
        throw std::runtime_error("Got " + std::to_string(partitions.size()) +
                                 " EEPROM partitions, should be at least 2 partitions\r\n");
    }
    const cal::BlockList& blocks = partitions[cal::kGlobalPartition]->blocks();
    if (index >= blocks.size()) {
        throw std::runtime_error("ERROR! block " + std::to_string(index) + " does not exist\n");
    }
    const cc::Bytes data = checkedData(*blocks[index]);
    // Without a zero byte the whole block is the text. `out` is assigned last, so it keeps its old
    // content when anything above raises.
    out.assign(data.begin(), std::find(data.begin(), data.end(), 0));
}

void loadMetaData(OrderNumberMap& map) {
    for (unsigned index = 0; index < kEepromManifests; ++index) {
        try {
            std::string text;
            loadJsonFromEEPROM(text, index);
            appendManifest(text, map, SlotNumberReplacementPolicy::Replace);
        } catch (const std::exception&) {
            // Boards need not have both manifests, and one with none must still be reachable for an update.
        }
    }
    // Outside the try block, so a fault here reaches the caller, with the EEPROM's entries already
    // in the map. Coming last, it only fills in codes that the EEPROM did not supply.
    appendManifest(builtInManifestText(), map, SlotNumberReplacementPolicy::Keep);
}

void appendManifestToOrderNumMap(const std::vector<dataModel::v1::ManifestEntry>& entries, OrderNumberMap& map,
                                 SlotNumberReplacementPolicy policy) {
    for (const dataModel::v1::ManifestEntry& entry : entries) {
        // An order number has 32 bits. Cut to them, a larger one would be filed under another entry's number.
        if (entry.Code < 0 || entry.Code > std::numeric_limits<std::uint32_t>::max()) {
            continue;
        }
        const auto code = static_cast<std::uint32_t>(entry.Code);
        InfoElem info{entry.Name, entry.Value, {}};
        for (const long long group : entry.Groups) {
            info.groups.push_back(static_cast<std::uint8_t>(group));
        }
        // `emplace` leaves an existing entry alone. Under Replace, 412300002 and 410200002 both
        // become 410100002, and the one listed first stays.
        map.emplace(policy == SlotNumberReplacementPolicy::Replace ? withControllerSlot(code) : code, std::move(info));
    }
}

}  // namespace tovra
