#include "fs/drivers/raw_flash.h"

#include <algorithm>

#include "fs/port/errors.h"
#include "fs/volume/sector_buffer.h"

namespace fs {
namespace {

constexpr std::uint32_t kSectorSize = FlashChip::kSectorSize;
constexpr std::uint32_t kLargestEraseBlock = 8 << 20;

}  // namespace

bool RawFlash::canServe(const FlashChip& chip, const FlashRegion& region) {
    const std::uint32_t block = region.eraseBlockSize;
    return block != 0 && block % kSectorSize == 0 && block <= kLargestEraseBlock && region.size % block == 0 &&
           region.fitsInto(chip);
}

RawFlash::RawFlash(FlashChip& chip, const FlashRegion& region, cc::pmr::memory_resource& memory)
    : mChip(chip),
      mRegion(region),
      mBlock(region.eraseBlockSize, &memory),
      mLoaded(region.eraseBlockSize / kSectorSize, false, &memory) {}

int RawFlash::seek(std::uint32_t position) {
    if (position > size()) {
        return kInvalid;
    }
    mPosition = position;
    return 0;
}

int RawFlash::read(cc::ByteSpan& rest) {
    for (cc::ByteSpan piece; !rest.empty(); rest = rest.subspan(piece.size())) {
        if (const int error = nextPiece(rest.size(), false, piece)) {
            return error;
        }
        std::ranges::copy(piece, rest.begin());
    }
    return 0;
}

int RawFlash::write(cc::ByteView& rest) {
    for (cc::ByteSpan piece; !rest.empty(); rest = rest.subspan(piece.size())) {
        if (const int error = nextPiece(rest.size(), true, piece)) {
            return error;
        }
        std::ranges::copy(rest.first(piece.size()), piece.begin());
        mModified = true;
    }
    return 0;
}

int RawFlash::writeBack() {
    if (!mModified) {
        return 0;
    }
    for (std::uint32_t sector = 0; sector < mLoaded.size(); ++sector) {
        if (const int error = load(sector)) {
            return error;
        }
    }
    const std::uint32_t address = mRegion.base + mBlockOffset;
    if (mChip.eraseBlock(address) != 0) {
        return kIoError;
    }
    for (std::uint32_t sector = 0; sector < mLoaded.size(); ++sector) {
        const cc::ByteView bytes = buffered(sector);
        if (!isFilledWith(bytes, FlashChip::kErased) && mChip.write_data(address + sector * kSectorSize, bytes) != 0) {
            return kIoError;
        }
    }
    forgetBlock();
    return 0;
}

int RawFlash::erase() {
    forgetBlock();
    return eraseRegion(mChip, mRegion) == 0 ? 0 : kIoError;
}

// Finds the buffered bytes at the position, up to the end of their sector, and moves the position past them.
int RawFlash::nextPiece(std::size_t wanted, bool overwriting, cc::ByteSpan& piece) {
    if (mPosition == size()) {
        return kInvalid;
    }
    const std::uint32_t inBlock = mPosition % mRegion.eraseBlockSize;
    if (mPosition - inBlock != mBlockOffset) {
        if (const int error = writeBack()) {
            return error;
        }
        forgetBlock();
        mBlockOffset = mPosition - inBlock;
    }

    const std::uint32_t sector = inBlock / kSectorSize;
    piece = buffered(sector).subspan(inBlock % kSectorSize);
    piece = piece.first(std::min(piece.size(), wanted));
    if (overwriting && piece.size() == kSectorSize) {
        mLoaded[sector] = true;
    } else if (const int error = load(sector)) {
        return error;
    }
    mPosition += static_cast<std::uint32_t>(piece.size());
    return 0;
}

int RawFlash::load(std::uint32_t sector) {
    if (!mLoaded[sector] &&
        mChip.read_data(mRegion.base + mBlockOffset + sector * kSectorSize, buffered(sector)) != 0) {
        return kIoError;
    }
    mLoaded[sector] = true;
    return 0;
}

cc::ByteSpan RawFlash::buffered(std::uint32_t sector) {
    return cc::ByteSpan(mBlock).subspan(sector * kSectorSize, kSectorSize);
}

void RawFlash::forgetBlock() {
    std::fill(mLoaded.begin(), mLoaded.end(), false);
    mModified = false;
}

}  // namespace fs
