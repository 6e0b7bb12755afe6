// Erases files in the EEPROM, and partitions it anew.
#pragma once

#include "ds/storagehandler/messages.h"
#include "ds/storagehandler/operating_data.h"
#include "ds/storagehandler/stores.h"

namespace ds::storagehandler {

class EepromEraser {
public:
    EepromEraser(const Stores& stores, OperatingData& operatingData) : mStores(stores), mOperatingData(operatingData) {}

    [[nodiscard]] static bool handles(Fpi id);

    // Of the files of a partition only the last can be erased. The operating data are replaced by an empty file.
    [[nodiscard]] ReturnCode erase(Fpi id, std::uint8_t index);

    // Both answer with the partitions as they are afterwards.
    [[nodiscard]] Response format(const Request& request);
    [[nodiscard]] Response formatPartition(const Request& request);

private:
    ReturnCode createPartitions(const Request& request);
    ReturnCode changePartition(const Request& request);
    ReturnCode formatExisting(std::uint8_t index, std::uint32_t size);
    ReturnCode addMissing(std::uint8_t index, std::uint32_t size);
    Response answer(const Request& request, ReturnCode result) const;

    const Stores& mStores;
    OperatingData& mOperatingData;
};

}  // namespace ds::storagehandler
