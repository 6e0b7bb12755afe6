// How a FAT volume is to be installed.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "fs/port/lock.h"
#include "fs/volume/sector_device.h"

namespace fs::fat {

enum class FatType : std::uint8_t { Fat12 = 1, Fat16 = 2, Fat32 = 3 };

struct VolumeDescriptor {
    std::shared_ptr<SectorDevice> device;
    std::string name;
    FsLockRecord* lock = nullptr;  // one to share with the device
    std::uint32_t numberHint = 0;

    std::uint32_t firstSector = 0;
    std::uint32_t sectorCount = 0;
    std::uint32_t sectorSize = 512;
    std::uint32_t deviceSectors = 0;   // 0: not known
    std::uint32_t allocationUnit = 0;  // in bytes; a format aligns the data area to it

    std::uint32_t tableCacheUnits = 20;                    // of 512 bytes
    std::array<std::uint32_t, 2> clusterCacheKiB{64, 32};  // for files and for directories; at least a cluster each

    // For a format. What is left open, it chooses.
    std::uint16_t sectorsPerTrack = 0;
    std::uint16_t heads = 0;
    std::uint32_t clusterSize = 0;
    std::uint32_t sectorsPerCluster = 0;
    std::optional<FatType> type = {};
    bool fixedDisk = false;

    bool readOnly = false;
    bool writeThrough = false;  // every operation commits
    bool keepsAccessDates = true;
    std::function<void(const std::string& name)> onUnclean = {};
};

}  // namespace fs::fat
