#include "fs/ftl/ftl_volume.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "cc/text.h"
#include "fs/flash_volume/flash_volume.h"
#include "fs/ftl/recovery.h"

namespace fs::ftl {
namespace {

constexpr std::uint32_t kVolumeNumberHint = 8;

constexpr Demand kOneSector{.dataSectors = 1, .mapPages = 1};
constexpr Demand kOneMapPage{.mapPages = 1};

std::string nextLockName() {
    constexpr unsigned kNames = 100;
    static std::atomic<unsigned> created = 0;
    return cc::format("FTL%02d", static_cast<int>(created++ % kNames));
}

}  // namespace

void ftl_create(FlashChip& chip, const FlashRegion& region) {
    const auto device = std::make_shared<FtlVolume>(chip, region);
    fvol::fvolVolumeName({.device = device,
                          .name = region.name,
                          .lock = &device->lock(),
                          .numberHint = kVolumeNumberHint,
                          .sectorCount = device->sectorCount(),
                          .sectorSize = kSectorSize});
}

FtlVolume::FtlVolume(FlashChip& chip, const FlashRegion& region)
    : mLock(nextLockName().c_str()),
      mRegion(chip, region),
      mBlocks(mRegion),
      mMap(mRegion, mBlocks),
      mWriter(mRegion, mBlocks, mMap),
      mCollector(mRegion.layout(), mBlocks, mMap, mWriter) {
    require(region.fitsInto(chip), kInvalid);
    recover(mRegion, mBlocks, mMap);
    mCollector.ftl_collect({});
}

template <typename Action>
decltype(auto) FtlVolume::change(Action action) {
    mLatch.failIfSet();
    require(!mStopped, kReadOnly);
    return mLatch.watch(action);
}

void FtlVolume::read(std::uint32_t firstSector, cc::ByteSpan sectors) {
    checkRange(firstSector, sectors.size() / kSectorSize);
    mLatch.failIfSet();
    mLatch.watch([&] {
        while (!sectors.empty()) {
            // A read can push a changed page out of the map's cache, and can wear a block out.
            if (!mStopped && mCollector.isDue(kOneMapPage)) {
                mCollector.ftl_collect(kOneMapPage);
            }
            const SectorMap::Run run =
                mMap.runAt(firstSector, static_cast<std::uint32_t>(sectors.size() / kSectorSize));
            const cc::ByteSpan bytes = sectors.first(run.count * kSectorSize);
            if (run.first == kUnmapped) {
                std::ranges::fill(bytes, FlashChip::kErased);
            } else {
                mRegion.read(run.first, bytes);
                mBlocks.countRead(mRegion.layout().blockOf(run.first));
            }
            firstSector += run.count;
            sectors = sectors.subspan(bytes.size());
        }
    });
}

void FtlVolume::write(std::uint32_t firstSector, cc::ByteView sectors) {
    checkRange(firstSector, sectors.size() / kSectorSize);
    change([&] {
        for (; !sectors.empty(); sectors = sectors.subspan(kSectorSize)) {
            mCollector.ftl_collect(kOneSector);
            mWriter.write(firstSector++, sectors.first(kSectorSize));
        }
    });
}

void FtlVolume::discard(std::uint32_t firstSector, std::uint32_t count) {
    checkRange(firstSector, count);
    change([&] {
        for (; count != 0; --count) {
            mCollector.ftl_collect(kOneMapPage);
            mWriter.discard(firstSector++);
        }
    });
}

void FtlVolume::flush() {
    change([&] {
        mCollector.ftl_collect(kOneMapPage);
        mMap.writeBack();
        mCollector.ftl_collect(kOneMapPage);
    });
}

void FtlVolume::open() {
    mLatch.failIfSet();
    require(!std::exchange(mOpen, true), kExists);
}

void FtlVolume::close() {
    require(std::exchange(mOpen, false), kNoEntry);
    if (!mStopped) {
        flush();
    }
}

void FtlVolume::format(FormatDepth depth) {
    change([&] { ftl_format(mBlocks, mMap); });
    for (BlockIndex block = 0; depth == FormatDepth::Full && block < mBlocks.size(); ++block) {
        mBlocks.change(block).wearDelta = 0;
    }
}

bool FtlVolume::maintain() {
    return change([&] { return mCollector.workAhead(); });
}

bool FtlVolume::wipe() {
    change([&] {
        ftl_format(mBlocks, mMap);
        for (BlockIndex block = 0; block < mBlocks.size(); ++block) {
            if (mBlocks[block].use != Use::Erased) {
                mBlocks.prepareFree(block);
            }
        }
    });
    return true;
}

DriverStatistics FtlVolume::statistics() {
    mLatch.failIfSet();
    DriverStatistics statistics = mBlocks.statistics();
    statistics.usedPercent = mBlocks.ftl_used_percent();
    return statistics;
}

void FtlVolume::checkRange(std::uint32_t first, std::size_t count) const {
    require(count == 0 || (first < sectorCount() && count <= sectorCount() - first), kOutOfRange);
}

}  // namespace fs::ftl
