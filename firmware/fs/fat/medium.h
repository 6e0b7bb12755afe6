// The part of a device that a FAT volume lies on.
#pragma once

#include "fs/fat/descriptor.h"
#include "fs/volume/volume.h"

namespace fs::fat {

class Medium {
public:
    Medium(const FsVolume& volume, const VolumeDescriptor& descriptor)
        : mVolume(volume), mDevice(*descriptor.device), mStart(descriptor.firstSector) {}

    [[nodiscard]] bool isReadOnly() const { return mVolume.isReadOnly(); }

    void read(std::uint32_t first, cc::ByteSpan sectors) const { mDevice.read(mStart + first, sectors); }
    void write(std::uint32_t first, cc::ByteView sectors) const {
        require(!isReadOnly(), kReadOnly);
        mDevice.write(mStart + first, sectors);
    }
    // Spares the medium a write of what it holds already. `scratch` is as long as `sectors`.
    void update(std::uint32_t first, cc::ByteView sectors, cc::ByteSpan scratch) const {
        read(first, scratch);
        if (!std::ranges::equal(sectors, scratch)) {
            write(first, sectors);
        }
    }
    void flush() const { mDevice.flush(); }
    void discard(std::uint32_t first, std::uint32_t count) const { mDevice.discard(mStart + first, count); }

private:
    const FsVolume& mVolume;
    SectorDevice& mDevice;
    std::uint32_t mStart;
};

}  // namespace fs::fat
