// The card as bare sectors.
#include "fs/drivers/sd_card.h"

#include <algorithm>
#include <numeric>

#include "fs/port/failure.h"
#include "soc/gpio.h"
#include "tests/target/support/target_test.h"

namespace {

using fs::sd::kSectorSize;

// More than the controller can count.
constexpr std::uint32_t kSectors = 66'000;
constexpr std::uint32_t kWordsPerSector = kSectorSize / sizeof(std::uint32_t);
// The controller pauses its DMA wherever the buffer crosses a multiple of this, until it is told to go on.
constexpr std::size_t kDmaBoundary = 512 * 1024;

alignas(kDmaBoundary) std::uint32_t words[kSectors * kWordsPerSector];

cc::ByteSpan sectors(std::size_t count) {
    return cc::writableBytesAt(words, count * kSectorSize);
}

}  // namespace

TARGET_TEST(ALongTransferReachesTheLastSector) {
    fs::sd::Card card;
    const std::uint32_t first = card.properties().sectorCount - kSectors;
    std::iota(std::begin(words), std::end(words), 0U);
    card.write(first, sectors(kSectors));
    std::ranges::fill(words, 0U);
    card.read(first, sectors(kSectors));
    CHECK(std::ranges::all_of(words, [next = 0U](std::uint32_t word) mutable { return word == next++; }));
    CHECK_EQ(fs::errorOf([&] { card.read(first + 1, sectors(kSectors)); }), fs::kInvalid);
    CHECK_EQ(fs::errorOf([&] { card.write(0xFFFFFFFF, sectors(2)); }), fs::kInvalid);
}

TARGET_TEST(ATransferGoesOnAtEachDmaBoundary) {
    constexpr std::uint32_t kCount = 3 * kDmaBoundary / kSectorSize + 1;
    fs::sd::Card card;
    std::iota(words, words + kCount * kWordsPerSector, 7U);
    card.write(0, sectors(kCount));
    std::fill_n(words, kCount * kWordsPerSector, 0U);
    card.read(0, sectors(kCount));
    CHECK(std::all_of(words, words + kCount * kWordsPerSector,
                      [next = 7U](std::uint32_t word) mutable { return word == next++; }));
}

TARGET_TEST(OnlyWholeEraseUnitsAreDiscarded) {
    constexpr std::uint32_t kMark = 0x12345678;
    fs::sd::Card card;
    const std::uint32_t unit = card.properties().eraseUnit;
    std::fill_n(words, 3 * unit * kWordsPerSector, kMark);
    card.write(0, sectors(3 * unit));
    card.discard(0, 3);
    card.discard(unit, unit);
    card.read(0, sectors(3 * unit));
    for (std::uint32_t sector = 0; sector < 3 * unit; ++sector) {
        CHECK_EQ(words[sector * kWordsPerSector] == kMark, sector / unit != 1);
    }
}

TARGET_TEST(ErasingARemovedCardFails) {
    fs::sd::Card card;
    soc::GpioPin(9).makeOutput(true);  // card detect, as an empty socket leaves it
    CHECK_EQ(fs::errorOf([&] { card.discard(0, card.properties().eraseUnit); }), fs::kNoDevice);
}
