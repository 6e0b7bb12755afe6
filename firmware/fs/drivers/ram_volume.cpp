#include "fs/drivers/ram_volume.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>

#include "fs/flash_volume/flash_volume.h"

namespace fs {
namespace {

constexpr std::uint32_t kPageSize = 512;
constexpr std::size_t kLongestName = 15;
constexpr unsigned kMostVolumes = 5;
constexpr std::uint32_t kVolumeNumberHint = 2;
constexpr fvol::NameIndexOptions kNameIndexes{10, std::numeric_limits<std::uint32_t>::max(), 1};

std::atomic<unsigned> volumeCount = 0;

class RamDevice final : public SectorDevice {
public:
    explicit RamDevice(cc::ByteSpan memory) : mMemory(memory) { ++volumeCount; }
    ~RamDevice() override { --volumeCount; }

    [[nodiscard]] std::uint32_t pageCount() const { return static_cast<std::uint32_t>(mMemory.size() / kPageSize); }

    void read(std::uint32_t firstPage, cc::ByteSpan pages) override {
        std::ranges::copy(locate(firstPage, pages, kReadLines), pages.begin());
    }

    void write(std::uint32_t firstPage, cc::ByteView pages) override {
        std::ranges::copy(pages, locate(firstPage, pages, kWriteLines).begin());
    }

private:
    // What each operation says, whole, so that a console line leads here.
    struct Lines {
        const char* unaligned;
        const char* outOfBounds;
    };
    static constexpr Lines kReadLines{"RAM driver - read_pages: input buffer unaligned!",
                                      "RAM driver - read_pages: page out of bounds!"};
    static constexpr Lines kWriteLines{"RAM driver - write_pages: input buffer unaligned!",
                                       "RAM driver - write_pages: page out of bounds!"};

    cc::ByteSpan locate(std::uint32_t firstPage, cc::ByteView buffer, const Lines& lines) {
        if (!isBufferAligned(buffer)) {
            std::puts(lines.unaligned);
        }
        if (firstPage > pageCount() || buffer.size() / kPageSize > pageCount() - firstPage) {
            std::puts(lines.outOfBounds);
            fail(kIoError);
        }
        return mMemory.subspan(std::size_t{firstPage} * kPageSize, buffer.size());
    }

    cc::ByteSpan mMemory;
};

void install(const RamVolumeDescriptor& descriptor) {
    std::puts("Initialize DoruduRIV structure");
    const auto device = std::make_shared<RamDevice>(descriptor.memory);
    std::puts("Add as RAM Volume");
    fvol::fvolVolumeName({.device = device,
                          .name = descriptor.name,
                          .numberHint = kVolumeNumberHint,
                          .sectorCount = device->pageCount(),
                          .sectorSize = kPageSize,
                          .nameIndexes = kNameIndexes});
}

int refuse(const char* reason) {
    std::puts(reason);
    return -1;
}

}  // namespace

int ramVolumeSetup(const RamVolumeDescriptor& descriptor) {
    if (descriptor.name == nullptr || std::strlen(descriptor.name) > kLongestName ||
        (descriptor.memory.data() != nullptr && descriptor.memory.size() < kPageSize)) {
        return refuse("Provided RAM volume isn't valid");
    }
    if (volumeCount >= kMostVolumes) {
        return refuse("The maximum volumes count servicing by RAM driver has been achieved");
    }
    if (descriptor.memory.data() == nullptr) {
        return refuse("No memory was allocated for RAM volume");
    }
    return withErrno([&] { install(descriptor); }) == 0 ? 0 : refuse("Adding RAM volume failed");
}

}  // namespace fs
