// What the storage handler's operations work on. Only its worker thread uses them.
#pragma once

#include "cal/eeprom/eeprom_interface.h"
#include "cc/syslog/logger.h"
#include "ds/filesystem/file_system.h"
#include "ds/storagehandler/codes.h"
#include "ds/storagehandler/fpi.h"
#include "ds/storagehandler/fs_facade.h"

namespace ds::storagehandler {

// One file is open at a time, always under this handle.
constexpr std::uint32_t kFileHandle = 1;

// A file on a volume, the boot flash device, or a block of the EEPROM.
struct FileLocation {
    [[nodiscard]] bool inEeprom() const { return partition != nullptr; }
    [[nodiscard]] std::uint32_t dataOffset() const { return blockOffset + cal::BlockHeader::kSize; }

    std::string path{};
    // Valid until the EEPROM is partitioned again, which cannot happen while a file is open.
    cal::IPartition* partition = nullptr;
    // Of the 12 bytes in front of the data.
    std::uint32_t blockOffset = 0;
};

struct Stores {
    // Null when the EEPROM has no such partition.
    [[nodiscard]] cal::IPartition* partition(std::uint8_t index) const {
        return index < eeprom.partitions().size() ? eeprom.partitions()[index].get() : nullptr;
    }

    // Logs the reason as an error, and returns the code.
    template <typename... Parts>
    [[nodiscard]] ReturnCode refuse(ReturnCode code, const Parts&... reason) const {
        auto line = log.makeLine5();
        (line << ... << reason);
        return code;
    }

    // For a file that is closed before its end.
    [[nodiscard]] ReturnCode refuseUnfinished(std::uint32_t size, std::uint32_t position) const {
        return refuse(RC_ERROR_INVALID_OFFSET, "Expected file size does not match written file size. Expected: ", size,
                      ", written: ", position);
    }

    cc::syslog::ILogger& log;
    cal::IEeprom& eeprom;
    ICalFSFacade& files;
    filesystem::IFileSystem& fileSystem;
    Volumes volumes;
};

}  // namespace ds::storagehandler
