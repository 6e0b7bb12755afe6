#include "tovra/board_identity.h"

#include <cstdio>
#include <gsl/util>

#include "cal/eeprom/eeprom_storage.h"
#include "cal/eeprom/identity_block.h"
#include "cc/text.h"

namespace tovra {
namespace {

constexpr std::uint32_t kStarPortsAvailableId = 0x707aa654;
constexpr std::uint32_t kHsBusDownLinkSpeedId = 0x6494b190;
constexpr std::uint32_t kMac0Id = 0x535f45ab;
constexpr std::uint32_t kNodeUidId = 0x5d289921;
constexpr std::uint8_t kDefaultStarPorts = 16;

BoardIdentity gIdentity;

template <typename T>
bool lookUp(std::uint32_t id, T& value) {
    return CalEepromGetValueById(id, &value, sizeof(value)) != 0;
}

void readStarPorts() {
    if (lookUp(kStarPortsAvailableId, gIdentity.starPortsAvailable)) {
        std::printf("CAL: StarPortsAvailable = %u\n", gIdentity.starPortsAvailable);
    } else {
        std::printf("CAL: ERROR - StarPortsAvailable not found on eeprom. Setting StarPortsAvailable to %d.\n",
                    kDefaultStarPorts);
        gIdentity.starPortsAvailable = kDefaultStarPorts;
    }
}

void readDownLinkSpeed() {
    if (std::array<std::uint8_t, sizeof(std::uint16_t)> stored{}; lookUp(kHsBusDownLinkSpeedId, stored)) {
        gIdentity.hsBusDownLinkSpeed = cc::loadLe<std::uint16_t>(stored);
        std::printf("CAL: HsBusDownLinkSpeed = %u\n", gIdentity.hsBusDownLinkSpeed);
    } else {
        std::puts("CAL: ERROR - HsBusDownLinkSpeed not found on eeprom. Please update your eeprom.");
    }
}

void readMac() {
    if (lookUp(kMac0Id, gIdentity.mac0)) {
        // Only an entry of the type STRING has been checked for its terminator.
        gIdentity.mac0.back() = '\0';
        std::printf("CAL: Mac0 = %s\n", gIdentity.mac0.data());
    } else {
        std::puts("CAL: ERROR - Mac not found on eeprom. Please update your eeprom.");
    }
}

void readNodeUid() {
    if (lookUp(kNodeUidId, gIdentity.nodeUid)) {
        std::printf("CAL: Eeprom NodeUID = %s\n", cc::toHex(gIdentity.nodeUid).c_str());
    } else {
        std::puts("CAL: ERROR - NodeUID not found on eeprom. Please update your eeprom.");
    }
}

bool hasValidIdentityBlocks(const cal::PartitionList& partitions) {
    if (partitions.empty()) {
        return false;
    }
    cc::Bytes buffer(kIdentityBufferSize);
    const cal::BlockList& blocks = partitions[cal::kLocalPartition]->blocks();
    return std::all_of(blocks.begin(), blocks.end(), [&buffer](const auto& block) {
        return block->header().tag != cal::kValueBlockTag || calEepromContentCheck(*block, buffer);
    });
}

// Nothing above this catches yet, and an exception that got out would reset the board at every boot.
bool readFromEeprom() try {
    std::unique_ptr<cal::IEeprom> eeprom = cal::makeControllerEeprom();
    if (!hasValidIdentityBlocks(eeprom->initPartitions(false))) {
        return false;
    }
    CalEepromSetStorage(std::move(eeprom));
    const auto clearStorage = gsl::finally([] { CalEepromSetStorage(nullptr); });
    readStarPorts();
    readDownLinkSpeed();
    readMac();
    readNodeUid();
    return true;
} catch (const std::exception&) {
    return false;
}

}  // namespace

void readBoardIdentity() {
    CalI2CInit(0);
    CalI2CInit(1);
    if (!readFromEeprom()) {
        std::puts("CAL: ERROR - Invalid eeprom content. Please update your eeprom content.");
    }
}

const BoardIdentity& boardIdentity() {
    return gIdentity;
}

}  // namespace tovra
