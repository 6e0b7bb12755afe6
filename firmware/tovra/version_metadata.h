// The order numbers, versions and names of the controller's parts, gathered from the two manifests in the EEPROM and
// the boot loader's own (docs/version-metadata.md). Nothing is cached; any task on core 0 may call these.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "datamodel/v1/manifest_project.h"

namespace tovra {

// The groups that select an entry for the about information, and for the mDNS announcement.
constexpr std::uint8_t kAboutGroup = 1;
constexpr std::uint8_t kMdnsGroup = 2;

struct InfoElem {
    std::string name;
    std::string value;
    std::vector<std::uint8_t> groups;
};

// By order-number code.
using OrderNumberMap = std::map<std::uint32_t, InfoElem>;

enum class SlotNumberReplacementPolicy {
    // The second to fourth digit of every code but 0 become the controller's slot, 101.
    Replace = 0,
    Keep = 1,
};

// The text in a block of the global partition, up to its first zero byte. Raises std::exception when the block is
// missing or damaged, or the EEPROM cannot be reached.
void loadJsonFromEEPROM(std::string& out, unsigned index);

// Adds EEPROM block 0, block 1 and the built-in manifest, in this order. A block that cannot be used adds nothing;
// only a fault of the built-in manifest raises.
void loadMetaData(OrderNumberMap& map);

// A code that the map has already keeps its entry.
void appendManifestToOrderNumMap(const std::vector<dataModel::v1::ManifestEntry>& entries, OrderNumberMap& map,
                                 SlotNumberReplacementPolicy policy);

}  // namespace tovra
