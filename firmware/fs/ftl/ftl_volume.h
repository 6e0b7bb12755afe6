// A region of NOR flash as a device of 512-byte sectors that can be rewritten at will. It takes no lock itself: the
// volume above holds lock() around every call. After an I/O error or an inconsistency every call fails alike.
#pragma once

#include <memory>

#include "fs/ftl/collector.h"
#include "fs/port/failure.h"
#include "fs/port/lock.h"
#include "fs/volume/sector_device.h"

namespace fs::ftl {

class FtlVolume final : public SectorDevice {
public:
    // Scans the region and repairs what a power loss left. Fails as Layout and recover() do, and with kInvalid for a
    // region that reaches beyond the chip.
    FtlVolume(FlashChip& chip, const FlashRegion& region);

    [[nodiscard]] FsLockRecord& lock() { return mLock; }
    [[nodiscard]] std::uint32_t sectorCount() const { return mRegion.layout().logicalSectors; }

    // A range beyond sectorCount() fails with kOutOfRange. A sector that was never written reads as all ones.
    void read(std::uint32_t firstSector, cc::ByteSpan sectors) override;
    void write(std::uint32_t firstSector, cc::ByteView sectors) override;
    void discard(std::uint32_t firstSector, std::uint32_t count) override;
    void flush() override;

    void open() override;
    void close() override;
    void format(FormatDepth depth) override;
    void stop() override { mStopped = true; }
    bool maintain() override;
    bool wipe() override;
    [[nodiscard]] DriverStatistics statistics() override;

private:
    template <typename Action>
    decltype(auto) change(Action action);
    void checkRange(std::uint32_t first, std::size_t count) const;

    OwnedLock mLock;
    ErrorLatch mLatch;
    Region mRegion;
    BlockTable mBlocks;
    SectorMap mMap;
    SectorWriter mWriter;
    Collector mCollector;
    bool mOpen = false;
    bool mStopped = false;
};

// Creates the translation layer of a region, and installs a flash volume with the region's name on it.
void ftl_create(FlashChip& chip, const FlashRegion& region);

}  // namespace fs::ftl
