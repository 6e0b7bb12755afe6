// Moves file data between callers and the device. Data is written in place; only the tables are copied on write.
#pragma once

#include "fs/flash_volume/medium.h"
#include "fs/volume/unit_cache.h"

namespace fs::fvol {

// A byte on the device.
struct DataAddress {
    std::uint32_t sector = 0;
    std::uint32_t offset = 0;
};

class DataCache {
public:
    struct WriteOptions {
        bool direct = false;
        bool endsFile = false;  // nothing behind the written bytes needs to be kept
    };

    DataCache(Medium& medium, std::uint32_t sectors);

    // Both cover consecutive sectors. With `direct`, whole sectors go straight to and from an aligned buffer.
    void read(DataAddress from, cc::ByteSpan bytes, bool direct);
    void write(DataAddress to, cc::ByteView bytes, WriteOptions options);

    // Forgets a block that was freed.
    void drop(Block block);

    void writeBack() { mCache.writeBack(); }

    [[nodiscard]] std::uint32_t sectors() const { return mSectors; }
    [[nodiscard]] std::uint32_t hitPercent() const { return mCache.hitPercent(); }

private:
    std::size_t readWholeSectors(std::uint32_t first, cc::ByteSpan bytes, bool direct);

    Medium& mMedium;
    std::uint32_t mSectorSize;
    std::uint32_t mSectors;
    UnitCache mCache;
    SectorBuffer mRun;
};

}  // namespace fs::fvol
