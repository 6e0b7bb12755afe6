/*
 * Runs the flash translation layer on a simulated bare chip and checks what it stores as well as
 * the raw bytes it leaves. Disk stamps each written sector with a fresh number and keeps the
 * numbers that a read should return, so comparing readAll with expected covers the whole volume.
 * Tests that damage or replace chip.cells remount afterwards, so that the layer starts from the
 * changed bytes. Wear, read counts and background work are judged by the chip's erase counts and
 * the layer's statistics.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <random>

#include "fs/ftl/ftl_volume.h"
#include "fs/ftl/region.h"
#include "fs/ftl/wear_counts.h"
#include "tests/support/bare_media.h"
#include "tests/unit/support/soak.h"

namespace {

using fs::errorOf;
using fs::ftl::FtlVolume;

constexpr std::uint32_t kSmallBlock = 0x1000;
constexpr std::uint32_t kLargeBlock = 0x10000;

// A translation layer whose sectors each hold one number, with what they should hold.
class Disk {
public:
    static constexpr std::uint32_t kBlank = 0xFFFFFFFF;

    Disk(std::uint32_t blocks, std::uint32_t blockSize) : chip(blocks, blockSize) {
        remount();
        expected.resize(ftl->sectorCount(), kBlank);
    }

    // Destroys the old layer and builds a new one from the cells. If the mount throws, ftl is left
    // empty and must not be used until a remount succeeds.
    void remount() { ftl.emplace(chip, chip.region); }

    void write(std::uint32_t sector) {
        cc::Bytes bytes(512, 0xFF);
        // The stamp enters expected before the layer is called, so a hook that runs during the
        // write already finds the new number there.
        cc::storeLe(bytes, expected[sector] = ++mStamp);
        ftl->write(sector, bytes);
    }

    void writeAll() {
        for (std::uint32_t sector = 0; sector < expected.size(); ++sector) {
            write(sector);
        }
    }

    std::vector<std::uint32_t> readAll() {
        cc::Bytes bytes(expected.size() * 512);
        ftl->read(0, bytes);
        std::vector<std::uint32_t> stamps;
        for (std::size_t at = 0; at < bytes.size(); at += 512) {
            stamps.push_back(cc::loadLe<std::uint32_t>(cc::ByteView(bytes).subspan(at)));
        }
        return stamps;
    }

    // A window onto the raw cells. Writing through it bypasses the chip's operations, so it can
    // set bits without an erase, and hooks and erase counts see nothing.
    cc::ByteSpan block(std::uint32_t index) {
        return cc::ByteSpan(chip.cells).subspan(index * chip.region.eraseBlockSize, chip.region.eraseBlockSize);
    }

    test::BareChip chip;
    std::optional<FtlVolume> ftl;
    std::vector<std::uint32_t> expected;

private:
    std::uint32_t mStamp = 0;
};

// After one sector and a flush, block 1 holds the data and block 0 the map.
constexpr std::uint32_t kMapBlock = 0;
constexpr std::uint32_t kDataBlock = 1;
// A block begins with four marking bytes, a big-endian erase count and a big-endian state.
// Four-byte tags follow, one for each payload sector: the second starts at byte 16.
constexpr std::size_t kFirstTag = 12;

TEST(Ftl, SizesItsRegions) {
    // These are 218 blocks of 128 sectors. The 12 header bytes and 126 tags take 516 bytes, just
    // over one sector, hence two header sectors. A map page holds 256 two-byte entries, so 24155
    // sectors need 95 pages.
    const fs::ftl::Layout flash0({"", 0xDA0000, kLargeBlock, 0});
    EXPECT_EQ(flash0.headerSectors, 2U);
    EXPECT_EQ(flash0.logicalSectors, 24155U);
    EXPECT_EQ(flash0.mapPages, 95U);
    EXPECT_EQ(flash0.mapBlocks, 1U);

    const auto errorFor = [](std::uint32_t blocks, std::uint32_t blockSize) {
        return errorOf([&] { fs::ftl::Layout({"", blocks * blockSize, blockSize, 0}); });
    };
    EXPECT_EQ(errorFor(6, kLargeBlock), fs::kInvalid);
    EXPECT_EQ(errorFor(8, 0x40000), fs::kInvalid);
    EXPECT_EQ(errorFor(8, 0x1800), fs::kInvalid);
    // With 512 blocks of 128 sectors the last sector would be number 0xFFFF, which is also what an
    // erased two-byte map entry reads.
    EXPECT_EQ(errorFor(511, kLargeBlock), 0);
    EXPECT_EQ(errorFor(512, kLargeBlock), fs::kTooLarge);
}

TEST(Ftl, WritesHeadersTagsAndMapPagesAsTheFormatSays) {
    Disk disk(10, kLargeBlock);
    // Sector 0x103 is 256 + 3, so it belongs to entry 3 of map page 1, and the map block's first
    // tag is 1.
    disk.write(0x103);
    disk.ftl->flush();

    const auto start = [&](std::uint32_t block) { return cc::Bytes(&disk.block(block)[0], &disk.block(block)[20]); };
    EXPECT_EQ(start(kDataBlock),
              (cc::Bytes{'B', 'M', '1', 0x0F, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 1, 3, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(start(kMapBlock),
              (cc::Bytes{'B', 'M', '1', 0x0F, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF}));
    // The page follows two header sectors. Its entry counts sectors from the start of the region:
    // 128 of block 0 and the two header sectors of block 1.
    EXPECT_EQ(cc::loadLe<std::uint16_t>(disk.block(kMapBlock).subspan(2 * 512 + 3 * 2)), 128 + 2);
}

TEST(Ftl, RefusesSectorsBeyondItsEndAndCallsInTheWrongState) {
    Disk disk(10, kLargeBlock);
    FtlVolume& ftl = *disk.ftl;
    cc::Bytes two(1024);
    EXPECT_EQ(errorOf([&] { ftl.write(ftl.sectorCount() - 2, two); }), 0);
    EXPECT_EQ(errorOf([&] { ftl.write(ftl.sectorCount() - 1, two); }), fs::kOutOfRange);
    // Start plus length is 1 in 32 bits for both requests, so a check of the plain sum would let
    // them through.
    EXPECT_EQ(errorOf([&] { ftl.read(0xFFFFFFFF, two); }), fs::kOutOfRange);
    EXPECT_EQ(errorOf([&] { ftl.discard(2, 0xFFFFFFFF); }), fs::kOutOfRange);

    EXPECT_EQ(errorOf([&] { ftl.close(); }), fs::kNoEntry);
    ftl.open();
    EXPECT_EQ(errorOf([&] { ftl.open(); }), fs::kExists);

    disk.chip.broken = true;
    EXPECT_EQ(errorOf([&] { ftl.write(0, two); }), fs::kIoError);
    // The chip works again, yet the read fails: after a failed write the layer stays out of use
    // until it is mounted anew.
    disk.chip.broken = false;
    EXPECT_EQ(errorOf([&] { ftl.read(0, two); }), fs::kIoError);

    disk.remount();
    disk.ftl->stop();
    EXPECT_EQ(errorOf([&] { disk.write(0); }), fs::kReadOnly);
}

TEST(Ftl, BelievesOnlyCommittedMapPagesAndTheOlderOfTwoCopies) {
    Disk disk(10, kLargeBlock);
    disk.write(0);
    disk.ftl->flush();
    const std::vector<std::uint32_t> first = disk.expected;
    disk.write(0);
    disk.ftl->flush();
    const cc::Bytes written = disk.chip.cells;

    // The second flush added a newer version of the same map page, with the second tag. While that
    // tag's top byte is still erased the page does not count, so the first version holds.
    disk.block(kMapBlock)[kFirstTag + 4] = 0xFF;
    disk.remount();
    EXPECT_EQ(disk.readAll(), first);

    // A copy with the next generation, which has got only as far as the older page.
    disk.chip.cells = written;
    std::ranges::copy(disk.block(kMapBlock), disk.block(5).begin());
    disk.block(5)[kFirstTag + 4] = 0xFF;
    const cc::Bytes sameGeneration = disk.chip.cells;
    // The generation sits in the second byte of the tag. Block 5 is now the later copy but lacks
    // the newer page, so choosing it would lose the second write.
    disk.block(5)[kFirstTag + 1] = 0x40;
    disk.remount();
    EXPECT_EQ(disk.readAll(), disk.expected);
    EXPECT_EQ(disk.block(5)[3], 0x00);

    disk.chip.cells = sameGeneration;
    EXPECT_EQ(errorOf([&] { disk.remount(); }), fs::kInconsistent);

    disk.chip.cells = written;
    disk.block(kDataBlock)[kFirstTag + 7] = 1;
    EXPECT_EQ(errorOf([&] { disk.remount(); }), fs::kInconsistent) << "the sector's tag names another one";
}

// Makes a block of ten small ones a data block whose first sector holds the logical sector, and the map point to it.
// Small blocks hold a header sector and seven more, and their map fits into one page.
void holdSectorAt(Disk& disk, std::uint32_t block, std::uint16_t logical) {
    constexpr std::uint32_t kSectorsInBlock = kSmallBlock / 512;
    constexpr std::size_t kFirstEntry = 512;
    const cc::Bytes header{'B', 'M', '1', 0x0F, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, std::uint8_t(logical)};
    std::ranges::copy(header, disk.block(block).begin());
    // For block 2 and sector 1 the entry becomes 2 * 8 + 1 = 17. This patches the first version of
    // the map page, so no later one may have been flushed, and logical must stay below 256 to fit
    // the tag byte above.
    cc::storeLe(disk.block(kMapBlock).subspan(kFirstEntry + logical * 2),
                static_cast<std::uint16_t>(block * kSectorsInBlock + 1));
}

TEST(Ftl, RefusesToMountAMapThatLeavesNoBlockSpareOrPointsIntoAnUnfinishedCopy) {
    Disk disk(10, kSmallBlock);
    disk.write(0);
    disk.ftl->flush();
    const cc::Bytes written = disk.chip.cells;
    const std::pair<const char*, std::function<void()>> damages[] = {
        {"a sector in every block",
         [&] {
             // Sectors are numbered like their blocks, so none is mapped twice. With the map in
             // block 0 and sector 0 in block 1, all ten blocks are taken.
             for (std::uint32_t block = kDataBlock + 1; block < 10; ++block) {
                 holdSectorAt(disk, block, static_cast<std::uint16_t>(block));
             }
         }},
        {"a sector in the copy of another block",
         [&] {
             holdSectorAt(disk, 2, 1);
             cc::storeBe(disk.block(2).subspan(4), std::uint32_t{3});
             cc::storeBe(disk.block(2).subspan(8), fs::ftl::BlockHeader::kTransfer);
         }},
    };
    for (const auto& [name, damage] : damages) {
        disk.chip.cells = written;
        damage();
        const cc::Bytes damaged = disk.chip.cells;
        EXPECT_EQ(errorOf([&] { disk.remount(); }), fs::kInconsistent) << name;
        EXPECT_TRUE(disk.chip.cells == damaged) << name << ": the refused mount changed the flash";
    }
}

// One sector leaves the map and one data block in use, and each block that is made to hold a sector is one spare less.
// Winning back the unwritten end of a data block erases it and writes it again; collection erases only spare blocks.
TEST(Ftl, WinsBackTheEndsOfOpenBlocksAtMountOnlyWhenAtMostThreeBlocksAreSpare) {
    // The map and the first data block take two of the ten blocks, so holding 4 more leaves 4
    // spare and holding 5 leaves 3.
    for (const auto& [held, spares] : {std::pair{4U, 4U}, {5U, 3U}}) {
        Disk disk(10, kSmallBlock);
        disk.write(0);
        disk.ftl->flush();
        const auto dataBlocks = [&] {
            return std::vector(disk.chip.erases.begin() + kDataBlock, disk.chip.erases.begin() + kDataBlock + held + 1);
        };
        for (std::uint32_t block = kDataBlock + 1; block <= kDataBlock + held; ++block) {
            // The payload of a held block stays erased, so its sector reads as blank and expected
            // needs no change.
            holdSectorAt(disk, block, static_cast<std::uint16_t>(block));
        }
        const std::vector<std::uint32_t> erases = dataBlocks();
        disk.remount();
        EXPECT_EQ(dataBlocks() != erases, spares <= 3) << spares << " blocks spare";
        EXPECT_EQ(disk.readAll(), disk.expected) << spares << " blocks spare";
    }
}

// The erase has got no further than one bit of the sequence number, which would make an old map block the newest.
TEST(Ftl, IsNotMisledByABlockWhoseEraseHadOnlyJustBegun) {
    constexpr std::size_t kTopOfState = 8;
    Disk disk(10, kSmallBlock);
    Disk restarted(10, kSmallBlock);
    std::vector<std::uint32_t> flushed = disk.expected;
    disk.chip.onOperation = [&](const sim::NorOperation& operation) {
        // Each erase is treated as the moment of a power cut. An old map block with sequence
        // number 2 would now claim 0x01000002, while a data block, whose state is all ones, does
        // not change.
        if (operation.isErase()) {
            restarted.chip.cells = disk.chip.cells;
            restarted.chip.cells[operation.address + kTopOfState] |= 0x01;
            ASSERT_EQ(errorOf([&] { restarted.remount(); }), 0);
            EXPECT_THAT(restarted.readAll(), testing::AnyOf(flushed, disk.expected));
        }
    };
    for (std::uint32_t i = 0; i < 200; ++i) {
        disk.write(i % 20);
        disk.ftl->flush();
        flushed = disk.expected;
    }
    EXPECT_GT(std::ranges::min(disk.chip.erases), 1U);
}

// The power failed while a block was being filled as the copy of another: it is marked free, but its state and its
// sectors are written, so it must be erased before it takes data.
TEST(Ftl, ErasesAFreeBlockThatCarriesAStateBeforeWritingIt) {
    using fs::ftl::BlockHeader;
    Disk disk(10, kSmallBlock);
    disk.write(0);
    disk.ftl->flush();
    // Works on the chip behind the mounted layer's back, so the layer must be remounted before it
    // is used again.
    fs::ftl::Region region(disk.chip, disk.chip.region);
    std::uint32_t copies = 0;
    for (fs::ftl::BlockIndex block = 0; block < region.layout().blockCount; ++block) {
        const BlockHeader header = region.readHeader(block);
        if (header.isOurs && header.kind != fs::ftl::BlockKind::Free) {
            continue;
        }
        if (!header.isOurs) {
            region.erase(block, 1);
        }
        region.writeState(block, BlockHeader::kTransfer);
        region.sign(block, fs::ftl::BlockKind::Free);
        for (std::uint32_t index = region.layout().headerSectors; index < region.layout().blockSectors; ++index) {
            // Programming can only clear bits, so data written over these zeros without an erase
            // would read back as zeros.
            region.write(region.layout().sectorAt(block, index), cc::Bytes(512, 0x00));
        }
        if (++copies == 3) {
            break;
        }
    }
    ASSERT_EQ(copies, 3U);
    disk.remount();
    disk.writeAll();
    disk.ftl->flush();
    EXPECT_EQ(disk.readAll(), disk.expected);
    disk.remount();
    EXPECT_EQ(disk.readAll(), disk.expected);
}

struct Shape {
    std::uint32_t blocks;
    std::uint32_t blockSize;
};

class FullFtl : public testing::TestWithParam<Shape> {};

// Every sector is in use, and the power fails before half of the flushes.
TEST_P(FullFtl, KeepsEveryFlushedSectorUnderRandomWritesAndRestarts) {
    Disk disk(GetParam().blocks, GetParam().blockSize);
    std::mt19937 random(1);
    disk.writeAll();
    disk.ftl->flush();
    for (int round = 0; round < (test::soaking() ? 600 : 12); ++round) {
        const std::vector<std::uint32_t> flushed = disk.expected;
        std::vector<sim::NorOperation> operations;
        cc::Bytes before = disk.chip.cells;
        sim::UnstableBits unstable = disk.chip.unstable;
        disk.chip.onOperation = [&](const sim::NorOperation& operation) { operations.push_back(operation); };
        const std::size_t first = random() % flushed.size();
        for (std::uint32_t i = 0; i < std::min<std::size_t>(150, flushed.size()); ++i) {
            // 10007 is prime, so the sectors of a round are all different unless the sector count
            // is a multiple of it.
            disk.write(static_cast<std::uint32_t>((first + i * 10007) % flushed.size()));
        }
        disk.ftl->flush();
        // The hook refers to this round's vector, and the operations of the remount must not join
        // the recording.
        disk.chip.onOperation = nullptr;
        if (round % 2 == 1) {
            // The operations before the cut are replayed whole on the earlier image and the one at
            // the cut in part. The remainder keeps cut below their number, so that one exists.
            const std::size_t cut = random() % operations.size();
            std::for_each_n(operations.begin(), cut,
                            [&](const sim::NorOperation& done) { done.apply(before, unstable); });
            operations[cut].applyPartly(before, random(), unstable);
            disk.chip.cells = before;
            disk.chip.unstable = unstable;
        }
        disk.remount();
        const std::vector<std::uint32_t> found = disk.readAll();
        for (std::size_t sector = 0; sector < found.size(); ++sector) {
            // After a cut each sector is judged by itself and may hold its old or its new number.
            // Without a cut only the new one will do.
            ASSERT_TRUE(found[sector] == disk.expected[sector] || (round % 2 == 1 && found[sector] == flushed[sector]));
        }
        disk.expected = found;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, FullFtl,
                         testing::Values(Shape{7, kLargeBlock}, Shape{20, kLargeBlock}, Shape{218, kLargeBlock},
                                         Shape{400, kSmallBlock}));

TEST(Ftl, KeepsTheWearOfRestingAndBusyBlocksWithinItsBound) {
    Disk disk(24, kSmallBlock);
    disk.writeAll();
    std::uint32_t widestSpread = 0;
    for (std::uint32_t i = 0; i < (test::soaking() ? 2'000'000 : 120'000); ++i) {
        // Five sectors take all the writes while the rest of the full volume rests, so the spread
        // stays small only if resting data is moved too.
        disk.write(i % 5);
        if (i % 5000 == 0) {
            disk.ftl->flush();
            disk.remount();
        }
        if (i % 50 == 0) {
            const auto [least, most] = std::ranges::minmax(disk.chip.erases);
            widestSpread = std::max(widestSpread, most - least);
        }
    }
    std::printf("erases %u to %u, widest spread %u\n", std::ranges::min(disk.chip.erases),
                std::ranges::max(disk.chip.erases), widestSpread);
    // As long as no block passes 255 erases, the bound below would hold by itself.
    EXPECT_GT(std::ranges::max(disk.chip.erases), 600U) << "the run is too short to show anything";
    EXPECT_LE(widestSpread, 255U);
    EXPECT_EQ(disk.readAll(), disk.expected);
}

TEST(Ftl, ReplacesUnknownAndOutlyingWearCountsByTheAverage) {
    // The known counts average 15.5, which is rounded up to 16.
    EXPECT_THAT(fs::ftl::normaliseWear({10, std::nullopt, 21}), testing::ElementsAre(10, 16, 21));
    std::vector<std::optional<std::uint32_t>> counts(20, 100);
    // A plain average would be (3000 + 19 * 100) / 20 = 245, so a result of 100 shows that the
    // outlier is left out.
    counts[0] = 3000;
    EXPECT_THAT(fs::ftl::normaliseWear(counts), testing::Each(100));
}

TEST(Ftl, MovesABlockThatWasReadAMillionTimes) {
    Disk disk(10, kSmallBlock);
    disk.write(0);
    disk.ftl->flush();
    cc::Bytes sector(512);
    for (int i = 0; i < 1'000'000; ++i) {
        disk.ftl->read(0, sector);
    }
    // The million reads alone move nothing; the read that follows does, so the order of these
    // checks matters.
    EXPECT_EQ(disk.ftl->statistics().blocksRecycled, 0U);
    EXPECT_EQ(disk.readAll(), disk.expected);
    EXPECT_EQ(disk.ftl->statistics().blocksRecycled, 1U);
}

TEST(Ftl, BackgroundWorkAndDiscardsLeaveBlocksThatNeedNoErase) {
    Disk disk(12, kSmallBlock);
    disk.writeAll();
    disk.ftl->discard(3, static_cast<std::uint32_t>(disk.expected.size() - 3));
    std::fill(disk.expected.begin() + 3, disk.expected.end(), Disk::kBlank);
    // maintain returns true while there may be more to do. The limit turns work that never settles
    // into a failure.
    for (int steps = 0; disk.ftl->maintain(); ++steps) {
        ASSERT_LT(steps, 100);
    }
    EXPECT_LT(disk.ftl->statistics().usedPercent, 10);
    disk.remount();
    EXPECT_EQ(disk.readAll(), disk.expected);

    // Taken after the mount, so that only the write can change the counts. It must find room that
    // was made ready beforehand.
    const std::vector<std::uint32_t> erases = disk.chip.erases;
    disk.write(20);
    EXPECT_EQ(disk.chip.erases, erases);

    EXPECT_TRUE(disk.ftl->wipe());
    disk.remount();
    EXPECT_THAT(disk.readAll(), testing::Each(Disk::kBlank));
}

}  // namespace
