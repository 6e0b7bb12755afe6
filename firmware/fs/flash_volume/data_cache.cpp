#include "fs/flash_volume/data_cache.h"

#include <algorithm>

namespace fs::fvol {
namespace {

// Whole sectors are read this many at a time, past the cache, since every device command has its price.
constexpr std::uint32_t kRunSectors = 16;

}  // namespace

DataCache::DataCache(Medium& medium, std::uint32_t sectors)
    : mMedium(medium),
      mSectorSize(medium.geometry().sectorSize),
      mSectors(sectors),
      mCache(
          sectors, mSectorSize, [this](std::uint32_t sector, cc::ByteSpan bytes) { mMedium.read(sector, bytes); },
          [this](std::uint32_t sector, cc::ByteView bytes) { mMedium.write(sector, bytes); }),
      mRun(kRunSectors * mSectorSize) {}

void DataCache::read(DataAddress from, cc::ByteSpan bytes, bool direct) {
    while (!bytes.empty()) {
        std::size_t size = std::min<std::size_t>(bytes.size(), mSectorSize - from.offset);
        if (size < mSectorSize) {
            std::ranges::copy(mCache.view(from.sector++).subspan(from.offset, size), bytes.begin());
        } else {
            size = readWholeSectors(from.sector, bytes.first(bytes.size() - bytes.size() % mSectorSize), direct);
            from.sector += static_cast<std::uint32_t>(size / mSectorSize);
        }
        from.offset = 0;
        bytes = bytes.subspan(size);
    }
}

void DataCache::write(DataAddress to, cc::ByteView bytes, WriteOptions options) {
    mMedium.markChanged();
    while (!bytes.empty()) {
        std::size_t size = std::min<std::size_t>(bytes.size(), mSectorSize - to.offset);
        std::uint32_t sectors = 1;
        if (size == mSectorSize && options.direct && isBufferAligned(bytes)) {
            sectors = static_cast<std::uint32_t>(bytes.size() / mSectorSize);
            size = std::size_t{sectors} * mSectorSize;
            mCache.drop(to.sector, sectors);
            mMedium.write(to.sector, bytes.first(size));
        } else {
            const bool replaces = size == mSectorSize || (to.offset == 0 && options.endsFile);
            const cc::ByteSpan sector = replaces ? mCache.replace(to.sector) : mCache.change(to.sector);
            std::ranges::copy(bytes.first(size), sector.subspan(to.offset).begin());
        }
        to = {to.sector + sectors, 0};
        bytes = bytes.subspan(size);
    }
}

void DataCache::drop(Block block) {
    mCache.drop(mMedium.geometry().sectorOf(block), mMedium.geometry().sectorsPerBlock);
}

// Reads at least one sector, and returns the bytes read.
std::size_t DataCache::readWholeSectors(std::uint32_t first, cc::ByteSpan bytes, bool direct) {
    const bool straight = direct && isBufferAligned(bytes);
    const cc::ByteSpan run = straight ? bytes : mRun.bytes().first(std::min(bytes.size(), mRun.bytes().size()));
    mMedium.read(first, run);
    mCache.overlayChanges(first, run);
    if (!straight) {
        std::ranges::copy(run, bytes.begin());
    }
    return run.size();
}

}  // namespace fs::fvol
