#include "fs/flash_volume/file.h"

#include <algorithm>
#include <array>
#include <limits>

namespace fs::fvol {
namespace {

// What ftell_FS can report on a 32-bit processor.
constexpr std::uint32_t kLargestPosition = std::numeric_limits<std::int32_t>::max();

}  // namespace

File::File(FlashVolume& volume, const Node& node, OpenFlags flags)
    : Handle(volume, node), mFlags(flags), mChain([this](Block block) {
          const Block next = mStore.table.next(block);
          require(next != kEndOfChain, kInconsistent);
          return next;
      }) {}

// Runs a change, which stops early when the volume is full. What it achieved until then is kept, and only a change
// that achieved something is a modification.
template <typename Change>
void File::modify(Change change) {
    mStore.ensure_min_free(kFreeBlocksForRecord);
    const FileRecord before = mStore.records.get(record());
    FileRecord file = before;
    const Outcome outcome = change(file);
    if ((outcome.wroteData || file != before) && mVolume.mDescriptor.keepModificationTimes) {
        file.modificationTime = clockSeconds;
    }
    if (file != mStore.records.get(record())) {
        mStore.records.put(record(), file);
    }
    markUncommitted();
    mStore.commitLazily();
    require(outcome.complete, kNoSpace);
}

bool File::read(cc::ByteSpan& rest) {
    require(mFlags.read, kAccessDenied);
    const FileRecord file = mStore.records.get(record());
    const std::uint32_t size = sizeOf(file);
    if (mPosition < size && file.accessTime != clockSeconds) {
        mVolume.touch(record());
    }
    while (!rest.empty() && mPosition < size) {
        const Extent extent = extentAt(file, mPosition, rest.size());
        mStore.data.read(extent.start, rest.first(extent.size), mFlags.direct);
        rest = rest.subspan(extent.size);
        mPosition += extent.size;
    }
    return mPosition >= size;
}

void File::write(cc::ByteView& rest) {
    require(mFlags.write, kAccessDenied);
    if (mFlags.append) {
        mPosition = sizeOf(mStore.records.get(record()));
    }
    require(mPosition <= kLargestPosition && rest.size() <= kLargestPosition - mPosition, kNoSpace);
    const std::size_t wanted = rest.size();
    modify([&](FileRecord& file) {
        const bool complete = padTo(file, mPosition) && put(file, mPosition, rest);
        return Outcome{.complete = complete, .wroteData = rest.size() != wanted};
    });
}

void File::flush() {
    if (hasUncommittedData()) {
        mStore.commit();
    }
}

void File::seek(std::int64_t offset, SeekOrigin origin) {
    const std::uint32_t size = sizeOf(mStore.records.get(record()));
    const std::uint32_t target = seekTarget(offset, origin, mPosition, size, kLargestPosition);
    require(target <= size || !mVolume.isReadOnly(), kReadOnly);
    mPosition = target;
}

void File::setLength(std::uint32_t length) {
    require(mFlags.write, kAccessDenied);
    require(length <= kLargestPosition, kNoSpace);
    modify([&](FileRecord& file) {
        shrink(file, length, false);
        return Outcome{.complete = padTo(file, length)};
    });
}

void File::truncateOnOpen() {
    if (sizeOf(mStore.records.get(record())) != 0) {
        modify([&](FileRecord& file) {
            shrink(file, 0, true);
            return Outcome{.complete = true};
        });
    }
}

void File::fileShrank(bool rewind) {
    mChain.forget();
    mPosition = rewind ? 0 : mPosition;
}

// The position lies inside the file.
File::Extent File::extentAt(const FileRecord& file, std::uint32_t position, std::size_t wanted) {
    const Geometry& geometry = mStore.geometry();
    const std::uint32_t blockSize = geometry.blockSize();
    const std::uint32_t blocks = divideRoundingUp(sizeOf(file), blockSize);
    const auto limit = static_cast<std::uint32_t>(std::min<std::size_t>(wanted, sizeOf(file) - position));
    const std::uint32_t index = position / blockSize;
    const std::uint32_t offset = position % blockSize;

    const Block first = mChain.linkAt(index, file.first, blocks);
    std::uint32_t size = blockSize - offset;
    for (std::uint32_t n = 1; size < limit && mChain.linkAt(index + n, file.first, blocks) == first + n; ++n) {
        size += blockSize;
    }
    return {{geometry.sectorOf(first) + offset / geometry.sectorSize, offset % geometry.sectorSize},
            std::min(size, limit)};
}

// The position lies inside the file or at its end.
bool File::put(FileRecord& file, std::uint32_t& position, cc::ByteView& rest) {
    while (!rest.empty()) {
        if (position == sizeOf(file) && !grow(file, position + static_cast<std::uint32_t>(rest.size()))) {
            return false;
        }
        const Extent extent = extentAt(file, position, rest.size());
        const bool endsFile = position + extent.size == sizeOf(file);
        mStore.data.write(extent.start, rest.first(extent.size), {mFlags.direct, endsFile});
        rest = rest.subspan(extent.size);
        position += extent.size;
    }
    return true;
}

bool File::padTo(FileRecord& file, std::uint32_t length) {
    static constexpr std::array<std::uint8_t, 512> kZeros{};
    for (std::uint32_t position = sizeOf(file); position < length;) {
        cc::ByteView zeros(kZeros.data(), std::min<std::size_t>(kZeros.size(), length - position));
        if (!put(file, position, zeros)) {
            return false;
        }
    }
    return true;
}

// Moves the end of the file towards `length`, as far as it can without a commit. The caller fills what was gained
// before it asks again, so that a commit never shows bytes that were not written.
bool File::grow(FileRecord& file, std::uint32_t length) {
    const std::uint32_t blockSize = mStore.geometry().blockSize();
    const std::uint32_t before = sizeOf(file);
    FreeChain& free = mStore.freeChain;
    const auto hasSpace = [&] { return free.count() >= kFreeBlocksForData; };
    // The record's budget counts the chain's last block, which hasSpace keeps here anyway, so one block of it is a
    // margin that nothing reaches: kept, since it costs only an earlier commit in a long write.
    const auto hasReusable = [&] { return free.reusable() > kFreeBlocksForRecord; };

    std::uint32_t capacity = divideRoundingUp(before, blockSize) * blockSize;
    if (capacity == before && hasSpace() && !hasReusable()) {
        mStore.records.put(record(), file);
        mStore.commit();
    }
    for (; capacity < length && hasSpace() && hasReusable(); capacity += blockSize) {
        file.last = free.take(file.last);
        file.first = capacity == 0 ? file.last : file.first;
    }
    file.setSize(std::min(length, capacity), mStore.geometry());
    return capacity > before;
}

// Does nothing to a file that is no longer than that.
void File::shrink(FileRecord& file, std::uint32_t length, bool rewind) {
    if (length >= sizeOf(file)) {
        return;
    }
    const std::uint32_t keptBlocks = divideRoundingUp(length, mStore.geometry().blockSize());
    if (keptBlocks == 0) {
        mStore.freeData(file.first);
        file.first = kNone;
        file.last = kNone;
    } else {
        file.last = mChain.linkAt(keptBlocks - 1, file.first, keptBlocks);
        mStore.freeData(mStore.table.next(file.last));
        mStore.table.setNext(file.last, kEndOfChain);
    }
    file.setSize(length, mStore.geometry());
    for (Handle* handle : mVolume.mHandles) {
        if (handle->record() == record()) {
            handle->fileShrank(rewind);
        }
    }
}

}  // namespace fs::fvol
