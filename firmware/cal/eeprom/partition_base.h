// What plain partitions and the journal share: a place on the device, and the lists of blocks.
#pragma once

#include "cal/eeprom/eeprom_interface.h"

namespace cal {

class PartitionBase : public IPartition {
public:
    PartitionBase(IEeprom& storage, std::uint8_t index, std::uint32_t start, std::uint32_t size)
        : mEeprom(storage), mIndex(index), mStart(start), mSize(size) {}

    std::uint32_t read(std::uint32_t offset, std::uint8_t* buffer, std::uint32_t length) override {
        return mEeprom.read(mStart + offset, buffer, lengthWithin(mSize, offset, length));
    }

    std::uint32_t write(std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t length) override {
        return mEeprom.write(mStart + offset, bytes, lengthWithin(mSize, offset, length));
    }

    const ReverseBlockList& reverseBlocks() const override { return mReverseBlocks; }
    IEeprom& storage() const final { return mEeprom; }
    std::uint8_t index() const final { return mIndex; }
    std::uint32_t start() const final { return mStart; }
    std::uint32_t size() const final { return mSize; }
    const BlockList& blocks() const final { return mBlocks; }

protected:
    // Inserts the images as the blocks from `first` on, up to the first failure.
    [[nodiscard]] bool insertBlocks(unsigned first, const std::vector<cc::Bytes>& images) {
        return std::all_of(images.begin(), images.end(), [&](const cc::Bytes& image) {
            return insertBlock(first++, image.data(), static_cast<std::uint32_t>(image.size()));
        });
    }

    BlockList mBlocks;
    ReverseBlockList mReverseBlocks;

private:
    IEeprom& mEeprom;
    std::uint8_t mIndex;
    std::uint32_t mStart;
    std::uint32_t mSize;
};

// True when an EEPROM or a partition took all of the bytes.
template <typename Target>
[[nodiscard]] bool writeAll(Target& target, std::uint32_t offset, cc::ByteView bytes) {
    return target.write(offset, bytes.data(), static_cast<std::uint32_t>(bytes.size())) == bytes.size();
}

template <typename Source>
[[nodiscard]] bool readAll(Source& source, std::uint32_t offset, cc::ByteSpan buffer) {
    return source.read(offset, buffer.data(), static_cast<std::uint32_t>(buffer.size())) == buffer.size();
}

}  // namespace cal
