// Scans a region with damaged block headers and map pages. If that succeeds, it must work as a sector device.
#include "fs/ftl/ftl_volume.h"
#include "tests/fuzz/fs/damage.h"
#include "tests/support/bare_media.h"

namespace {

using fs::ftl::FtlVolume;
using fs::ftl::kSectorSize;

constexpr std::uint32_t kBlockSize = 0x1000;

// Enough for two map pages.
test::BareChip chip(48, kBlockSize);

void writeScattered(FtlVolume& ftl, std::uint32_t count) {
    const cc::Bytes sector(kSectorSize, 'x');
    for (std::uint32_t i = 0; i < count; ++i) {
        ftl.write(i * 101 % ftl.sectorCount(), sector);
    }
    ftl.flush();
}

// So full that a few changes make the scan repair it.
cc::Bytes makeImage() {
    FtlVolume ftl(chip, chip.region);
    writeScattered(ftl, 2 * ftl.sectorCount() + 3);
    return chip.cells;
}

std::vector<std::uint32_t> sectorsWithoutData(cc::ByteView image) {
    std::vector<std::uint32_t> sectors;
    for (std::uint32_t sector = 0; sector < image.size() / kSectorSize; ++sector) {
        if (!fs::isFilledWith(image.subspan(sector * kSectorSize, kSectorSize), 'x')) {
            sectors.push_back(sector);
        }
    }
    return sectors;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const cc::Bytes sound = makeImage();
    static const std::vector<std::uint32_t> sectors = sectorsWithoutData(sound);
    chip.cells = sound;
    test::damage(chip.cells, sectors, {data, size});

    const int error = fs::errorOf([] {
        FtlVolume ftl(chip, chip.region);
        cc::Bytes all(ftl.sectorCount() * kSectorSize);
        ftl.read(0, all);
        writeScattered(ftl, 20);
        ftl.discard(0, 10);
        ftl.maintain();
    });
    test::insist(error == 0 || (size >= 4 && (error == fs::kInconsistent || error == fs::kNoSpace)));
    return 0;
}
