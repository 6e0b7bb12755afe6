/*
 * Checks the flash volume through the file API, through the resolver where the API has no call,
 * and by patching the bytes of its disk. create() puts a formatted volume v on a fresh disk, and
 * restart() drops the volume without an unmount and mounts the same disk again, so that only what
 * was committed comes back. Tests that damage a volume find their bytes through its two control
 * sectors, the newer of which has the higher sequence number. Long random runs are left to
 * FileModel, whose tree is compared with the volume's after each restart.
 */
#include "fs/flash_volume/flash_volume.h"
#include "fs/flash_volume/free_chain.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>

#include "cc/crc.h"
#include "fs/mount/mount.h"
#include "fs/volume/path_resolver.h"
#include "fs/volume/volume_manager.h"
#include "fs/volume/volume_table.h"
#include "fs/wrappers/cal_fs.h"
#include "fs/wrappers/list_iterator.h"
#include "tests/support/bare_media.h"
#include "tests/unit/fs/file_model.h"
#include "tests/unit/support/mounted_volumes.h"
#include "tests/unit/support/soak.h"

namespace {

using fs::PathOwner;
using fs::Place;
using testing::ElementsAre;

// Offsets in the control sector.
constexpr std::size_t kState = 4;
// Sector 0 and the last sector before the data are the two control sectors, with the two copies of
// the block table between them. A disk of 200 sectors has 196 blocks, so the count is 4: sectors 0
// and 3 for control, 1 and 2 for the tables.
constexpr std::size_t kSectorsBeforeData = 16;
constexpr std::size_t kBlockCount = 20;
constexpr std::size_t kNextSerial = 24;
constexpr std::size_t kNextNameKey = 28;
constexpr std::size_t kNameTable = 32;
constexpr std::size_t kEntryTable = 36;
constexpr std::size_t kRecordTable = 40;
constexpr std::size_t kFreeFirst = 44;
constexpr std::size_t kFreeCount = 52;
constexpr std::size_t kSequence = 60;

std::uint32_t wordAt(cc::ByteView bytes, std::size_t offset) {
    return cc::loadLe<std::uint32_t>(bytes.subspan(offset));
}

void patchControl(cc::ByteSpan sector, std::size_t offset, std::uint32_t value) {
    cc::storeLe(sector.subspan(offset), value);
    // The checksum covers the first 504 bytes and must follow the new value, so that a mount
    // judges the value itself and does not stop at the checksum.
    cc::storeLe(sector.subspan(504), crc32(sector.data(), 504));
}

// 0, or the errno of an operation that the file API has no call for.
template <typename Action>
int on(const char* path, Action action, fs::Resolve resolve = fs::Resolve::Named) {
    // Resolve::Named gives an action the directory's entry and a name in it, Resolve::Entry the
    // entry at the path's own end. For /v itself, Named gives the entry of the root.
    return fs::errorOf([&] { fs::FsPathResolve(path, resolve, fs::Access::Write).run(action); });
}

// Sets the clock, which nothing on the board does, for the life of the object.
class Clock {
public:
    Clock() = default;
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;
    // Puts the clock back to 0 for the tests that follow. Copies are ruled out because the end of
    // one would reset the clock for the other.
    ~Clock() { fs::clockSeconds = 0; }

    void set(std::uint32_t seconds) { fs::clockSeconds = seconds; }
};

// The access and modification times; the change time must be the latter.
using Times = std::pair<std::int64_t, std::int64_t>;
Times timesOf(const char* path) {
    filestat_FS status;
    EXPECT_EQ(stat_FS(path, &status), 0) << path;
    EXPECT_EQ(status.changeTime, status.modificationTime) << path;
    return {status.accessTime, status.modificationTime};
}

// Volume v lives on a disk that the fixture holds as well, so the bytes stay when the volume is
// removed and can be patched before the next mount.
class FlashVolume : public testing::Test {
protected:
    FlashVolume() { FsModuleList(FsStartPhase::First); }
    ~FlashVolume() override { FsRemoveVolume("v"); }

    void create(std::uint32_t sectors, fs::fvol::VolumeDescriptor options = {}) {
        FsRemoveVolume("v");
        mOptions = std::move(options);
        mDisk = std::make_shared<test::BareDisk>(sectors);
        // A blank disk must not mount. The attempt has still made v known with its device, which
        // format_FS needs.
        ASSERT_EQ(restart(), fs::kInvalid);
        ASSERT_EQ(format_FS("v"), 0);
        ASSERT_EQ(mount_FS("v"), 0);
    }

    // A power loss and a mount: 0, or its errno.
    int restart() {
        // Removal without an unmount commits nothing, which is what makes this a power loss.
        // Options set in mOptions since the last mount, such as readOnly, take effect here.
        FsRemoveVolume("v");
        mOptions.device = mDisk;
        mOptions.name = "v";
        mOptions.sectorCount = mDisk->sectorCount();
        mOptions.sectorSize = 512;
        fs::fvol::fvolVolumeName(mOptions);
        return mount_FS("v") == 0 ? 0 : errno;
    }

    static std::uint64_t freeBlocks() {
        CalVolumeUsage usage;
        EXPECT_EQ(CalGetVolumeUsage("v", &usage), 0);
        return usage.freeBytes / usage.unitBytes;
    }

    cc::ByteSpan oddControl() { return mDisk->sector(0); }
    cc::ByteSpan evenControl() { return mDisk->sector(wordAt(oddControl(), kSectorsBeforeData) - 1); }

    cc::ByteSpan newerControl() {
        // The control sectors are written in turn, each time with the next number, so the answer
        // can change with a commit and must then be asked for again.
        return wordAt(oddControl(), kSequence) > wordAt(evenControl(), kSequence) ? oddControl() : evenControl();
    }

    // Page 0 of the table whose first block stands at that offset of the control sector.
    cc::ByteSpan firstPage(std::size_t table) {
        // Blocks are numbered from the first data sector: with 4 sectors before it, block 0 is
        // sector 4.
        return mDisk->sector(wordAt(newerControl(), kSectorsBeforeData) + wordAt(newerControl(), table));
    }

    std::shared_ptr<test::BareDisk> mDisk;
    fs::fvol::VolumeDescriptor mOptions;
};

TEST_F(FlashVolume, AgreesWithAModelInEveryConfiguration) {
    struct Case {
        const char* name;
        std::uint32_t sectors;
        fs::fvol::VolumeDescriptor options;
        bool runsFull;
    };
    const auto with = [](auto member, auto value) {
        fs::fvol::VolumeDescriptor options;
        options.*member = value;
        return options;
    };
    using Options = fs::fvol::VolumeDescriptor;
    // The first disk has 60 sectors, or 30 KiB, against single writes of up to 6000 bytes, so it
    // fills quickly. The last has more than 65,536 blocks, which two-byte links could not number.
    const Case cases[] = {
        {"tiny", 60, {}, true},
        {"small", 400, with(&Options::dataCacheKiB, 1U), true},
        {"indexed", 6000, with(&Options::nameIndexes, fs::fvol::NameIndexOptions{3, 25, 2}), false},
        {"write-through", 300, with(&Options::writeThrough, true), true},
        {"large blocks", 1000, with(&Options::eraseUnit, 4096U), true},
        {"three-byte links", 70'000, {}, false},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        create(item.sectors, item.options);
        const std::uint64_t empty = freeBlocks();
        // The sector count as seed gives each configuration its own operations, the same in each
        // run.
        test::FileModel model({.root = "/v", .seed = item.sectors});
        for (int round = 0; round < (test::soaking() ? 50 : 8) && !HasFailure(); ++round) {
            model.run(1500);
            // The handles are closed and everything is flushed before the restart, so the volume
            // must come back exactly as the model stands.
            model.closeAll();
            ASSERT_EQ(fflush_FS(nullptr), 0);
            ASSERT_EQ(restart(), 0);
            ASSERT_TRUE(test::readTree("/v") == model.tree());
        }
        // Makes sure that the volumes meant to run full did so, or the refusals would have gone
        // untested.
        EXPECT_TRUE(!item.runsFull || model.refusalsForSpace() != 0);
        ASSERT_EQ(on("/v", [](PathOwner& volume, const Place& root) { volume.removeTree(root.entry); }), 0);
        // The blocks by which the tables grew have to come back as well, not just those of the
        // files.
        EXPECT_EQ(freeBlocks(), empty);
    }
}

TEST(Flash0, AgreesWithAModelThroughTheDriverAndRestarts) {
    test::MountedVolumes board;
    test::FileModel model({.root = "/flash0"});
    for (int round = 0; round < (test::soaking() ? 30 : 3) && !HasFailure(); ++round) {
        model.run(1000);
        model.closeAll();
        ASSERT_EQ(CalSyncVolume("/flash0"), 0);
        board.restart();
        ASSERT_TRUE(test::readTree("/flash0") == model.tree());
    }
}

// Every caller asks for its blocks beforehand, so only a caller that miscounts reaches these refusals. It would get
// otherwise the last free block, without which other firmware takes the volume for an unformatted one, or a block
// that still holds committed data.
TEST(FlashVolumeFreeChain, NeverHandsOutTheLastBlockOrOneFreedSinceTheCommit) {
    test::BareDisk disk(40);
    const auto geometry = fs::fvol::Geometry::fit(512, 0, disk.sectorCount(), 0);
    fs::fvol::Medium medium(disk, geometry);
    fs::fvol::BlockTable table(medium);
    table.format();
    fs::fvol::FreeChain chain(medium, table);
    // The chain runs over all blocks in order: first block 0, then the last block and the count.
    chain.start({0, geometry.blockCount - 1, geometry.blockCount});
    const auto take = [&] { return fs::errorOf([&] { static_cast<void>(chain.take(fs::fvol::kNone)); }); };

    // Stops one short, as the last free block is not given out.
    for (std::uint32_t block = 0; block + 1 < geometry.blockCount; ++block) {
        ASSERT_EQ(take(), 0);
    }
    EXPECT_EQ(take(), fs::kNoSpace) << "the last block";

    // Freed blocks go to the end of the chain, which is now the block still free, then 0 and 1.
    // The first may be taken as others follow it, while 0 may not until discardFreed() ends the
    // hold on freed blocks. After 0 is taken, block 1 is the last one and stays.
    chain.release(0);
    chain.release(1);
    ASSERT_EQ(chain.count(), 3U);
    EXPECT_EQ(chain.take(fs::fvol::kNone), geometry.blockCount - 1) << "once it is no longer the last";
    EXPECT_EQ(take(), fs::kNoSpace) << "a block freed since the commit";
    chain.discardFreed();
    EXPECT_EQ(chain.take(fs::fvol::kNone), 0U);
    EXPECT_EQ(take(), fs::kNoSpace);
}

TEST_F(FlashVolume, WhenFullRefusesMoreButCanBeEmptiedAndRegainsAllItsSpace) {
    create(500);
    const std::uint64_t empty = freeBlocks();
    for (int i = 0; i < 60; ++i) {
        test::writeFile("/v/d/" + std::string(100, 'n') + std::to_string(i), "x");
    }
    file_FS* file = fopen_FS("/v/d/large", "w");
    const std::string bytes(500 * 512, 'x');
    // Measured after the open, whose new entry may take a page itself. 8 free blocks are kept back
    // from writes, so the file gets the rest, in whole blocks.
    const std::size_t room = (freeBlocks() - 8) * 512;
    EXPECT_EQ(fwrite_FS(bytes.data(), 1, bytes.size(), file), room);
    EXPECT_EQ(errno, fs::kNoSpace);
    EXPECT_EQ(fcloseFlushed(file), 0);
    EXPECT_EQ(fopen_FS("/v/another", "w"), nullptr);
    EXPECT_EQ(errno, fs::kNoSpace);

    // The new name needs a page of its own, which takes the volume below what other changes ask for.
    ASSERT_EQ(rename_FS("/v/d/large", ("/v/d/" + std::string(497, 'l')).c_str()), 0);
    ASSERT_EQ(freeBlocks(), 7U);
    ASSERT_EQ(fflush_FS(nullptr), 0);
    ASSERT_EQ(restart(), 0);

    // Removing must work below the 8 kept blocks, otherwise a full volume could not be emptied.
    EXPECT_EQ(CalRmdirRecursive("/v/d"), 0);
    EXPECT_EQ(freeBlocks(), empty);
}

TEST_F(FlashVolume, ANameThatIsTooLongChangesNothing) {
    create(200);
    test::writeFile("/v/a", "a");
    test::writeFile("/v/" + std::string(497, 'n'), "fits");
    const test::FileTree before = test::readTree("/v");
    // Counted before the refused calls; after the flush the count is the same, so none of them
    // left a change waiting to be written.
    const std::uint64_t writes = mDisk->writes;

    const std::string tooLong = "/v/" + std::string(498, 'n');
    EXPECT_EQ(fopen_FS(tooLong.c_str(), "w"), nullptr);
    EXPECT_EQ(mkdir_FS(tooLong.c_str(), 0777), -1);
    EXPECT_EQ(rename_FS("/v/a", tooLong.c_str()), -1);
    EXPECT_EQ(errno, fs::kNameTooLong);
    ASSERT_EQ(fflush_FS(nullptr), 0);
    EXPECT_EQ(mDisk->writes, writes);
    EXPECT_EQ(test::readTree("/v"), before);
}

// Pages of 4096 bytes hold longer names than the file API allows. One over the bound is refused, and found at mount if
// it is on the flash: the name's terminating zero is the first byte of its record's padding.
TEST_F(FlashVolume, TakesNamesOfUpTo1023CharactersWhereThePagesHoldMore) {
    fs::fvol::VolumeDescriptor options;
    options.eraseUnit = 4096;
    create(1000, options);
    const std::string longest(1023, 'n');
    test::writeFile("/v/" + longest, "fits");
    EXPECT_EQ(fopen_FS(("/v/" + longest + "n").c_str(), "w"), nullptr);
    EXPECT_EQ(errno, fs::kNameTooLong);
    ASSERT_EQ(fflush_FS(nullptr), 0);
    ASSERT_EQ(restart(), 0);
    EXPECT_EQ(test::readTree("/v"), (test::FileTree{{"/" + longest, "fits"}}));

    const std::string stored = longest + '\0';
    // Goes over the whole disk, since the name may stand in more than one copy of its page.
    for (auto at = std::search(mDisk->bytes.begin(), mDisk->bytes.end(), stored.begin(), stored.end());
         at != mDisk->bytes.end(); at = std::search(at, mDisk->bytes.end(), stored.begin(), stored.end())) {
        // Now at the zero behind the name. With an n there the stored name is 1024 characters
        // long.
        at += longest.size();
        *at = 'n';
    }
    EXPECT_EQ(restart(), fs::kInconsistent);
}

TEST_F(FlashVolume, ChangesAreDurableAfterAFlushAndNotBefore) {
    create(200);
    test::writeFile("/v/kept", "kept");
    // Neither the unlink nor a plain close commits, so the restart brings kept back and forgets
    // lost.
    ASSERT_EQ(unlink_FS("/v/kept"), 0);
    ASSERT_EQ(fclose_FS(fopen_FS("/v/lost", "w")), 0);
    ASSERT_EQ(restart(), 0);
    EXPECT_EQ(test::readTree("/v"), (test::FileTree{{"/kept", "kept"}}));

    // Neither leaves a sector in the data cache.
    ASSERT_EQ(fcloseFlushed(fopen_FS("/v/kept", "w")), 0);
    ASSERT_EQ(fcloseFlushed(fopen_FS("/v/new", "w")), 0);
    ASSERT_EQ(restart(), 0);
    EXPECT_EQ(test::readTree("/v"), (test::FileTree{{"/kept", ""}, {"/new", ""}}));
}

TEST_F(FlashVolume, AFailedCommitIsReportedAtEveryWriteAndLatchedUntilTheNextMount) {
    create(200);
    for (std::uint64_t failing = 0;; ++failing) {
        test::writeFile("/v/file", "old");
        file_FS* file = fopen_FS("/v/file", "w");
        ASSERT_EQ(fwrite_FS("new", 3, 1, file), 1U);
        // The disk accepts this many more writes. It is set after the data went in, so the failure
        // falls within the commit, one write later in each pass.
        mDisk->writesLeft = failing;
        if (fcloseFlushed(file) == 0) {
            // The loop ends at the first commit that has all the writes it needs; more than 4
            // means that the failure was tried at five places or more.
            EXPECT_GT(failing, 4U);
            break;
        }
        EXPECT_EQ(errno, fs::kIoError);
        // After the failure even a call that changes nothing is refused. The unmount reports an
        // error too but takes the volume down, or the mount below would fail.
        EXPECT_EQ(access_FS("/v/file"), -1);
        EXPECT_EQ(unmount_FS("v"), -1);
        ASSERT_EQ(mount_FS("v"), 0);
        // Either the state before or the one after the commit; the empty file that the open left
        // in between must not show.
        EXPECT_THAT(test::readFile("/v/file"), testing::AnyOf("old", "new"));
    }
}

TEST_F(FlashVolume, AFileRemovedWhileOpenIsFreedAtItsCloseOrAtTheNextMount) {
    create(200);
    const std::uint64_t empty = freeBlocks();
    for (const bool powerFails : {false, true}) {
        test::writeFile("/v/file", std::string(5000, 'x'));
        file_FS* file = fopen_FS("/v/file", "r");
        ASSERT_EQ(unlink_FS("/v/file"), 0);
        ASSERT_EQ(fflush_FS(nullptr), 0);
        // 5000 bytes take 10 blocks. With the name gone and committed, the open handle still holds
        // them.
        EXPECT_EQ(freeBlocks(), empty - 10);
        ASSERT_EQ(powerFails ? restart() : 0, 0);
        // Also succeeds after the restart, when the volume that the handle belonged to is gone.
        EXPECT_EQ(fclose_FS(file), 0);
        EXPECT_EQ(freeBlocks(), empty);
    }
}

TEST_F(FlashVolume, UsesTheOlderControlSectorWhenTheNewerIsDamaged) {
    create(200);
    test::writeFile("/v/file", "text");
    // Odd sequence numbers belong in sector 0 and even ones in the other control sector.
    EXPECT_EQ(wordAt(oddControl(), kSequence) % 2, 1U);
    EXPECT_EQ(cc::asText(newerControl().last(4)), "SFXT");
    EXPECT_EQ(wordAt(newerControl(), 0), 202000U);
    const cc::Bytes intact = mDisk->bytes;

    newerControl()[100] ^= 1;
    ASSERT_EQ(restart(), 0);
    EXPECT_EQ(test::readFile("/v/file"), "text");

    // Under a valid checksum, a table that would begin past the last block.
    mDisk->bytes = intact;
    // The value equals the block count, and blocks are numbered from 0, so it is one past the
    // last. The mount falls back to the older sector as it does for a bad checksum.
    patchControl(newerControl(), kNameTable, wordAt(newerControl(), kBlockCount));
    ASSERT_EQ(restart(), 0);
    EXPECT_EQ(test::readFile("/v/file"), "text");

    mDisk->bytes = intact;
    evenControl()[100] ^= 1;
    oddControl()[100] ^= 1;
    EXPECT_EQ(restart(), fs::kInvalid);

    mDisk->bytes = intact;
    // A state of 3 under a valid checksum ends the mount, although the older sector is intact.
    patchControl(newerControl(), kState, 3);
    EXPECT_EQ(restart(), fs::kInvalid);
}

TEST_F(FlashVolume, MountsThePreviousLayoutAndConvertsItAtTheFirstChange) {
    create(200);
    test::writeFile("/v/file", "text");
    const cc::ByteSpan newer = newerControl();
    // The newer sector may be sector 0 itself, which memmove allows. The first 60 bytes are kept
    // for the previous layout; what follows, sequence and checksum included, is cleared below.
    std::memmove(oddControl().data(), newer.data(), kSequence);
    std::ranges::fill(evenControl(), std::uint8_t{0});
    std::ranges::fill(oddControl().subspan(kSequence), std::uint8_t{0});
    cc::storeLe<std::uint32_t>(oddControl(), 101200);
    std::ranges::copy(cc::asBytes("SFUT"), oddControl().last(4).begin());

    ASSERT_EQ(restart(), 0);
    test::writeFile("/v/more", "more");
    EXPECT_EQ(cc::asText(oddControl().last(4)), "SFXT");
    // The cleared sequence counts as 0, and a commit that changes the tables writes three control
    // sectors: 1 and 3 to sector 0, 2 to the other.
    EXPECT_EQ(wordAt(oddControl(), kSequence), 3U);
    ASSERT_EQ(restart(), 0);
    EXPECT_EQ(test::readTree("/v"), (test::FileTree{{"/file", "text"}, {"/more", "more"}}));
}

TEST_F(FlashVolume, RefusesToMountWhatContradictsItself) {
    create(200);
    test::writeFile("/v/a", std::string(1000, 'a'));
    test::writeFile("/v/b", std::string(1000, 'b'));
    // A page of entries has an 8-byte header and then slots of 29 bytes; records take 35. Entry 1
    // and record 1 belong to /v/a, entry 2 and record 2 to /v/b.
    const auto entry = [&](std::size_t id) { return firstPage(kEntryTable).subspan(8 + id * 29); };
    const auto record = [&](std::size_t id) { return firstPage(kRecordTable).subspan(8 + id * 35); };
    // The block table has two bytes per block. A record keeps its first block at byte 31 and its
    // last at byte 33, and as block numbers stay below 196, the low byte is enough where a damage
    // uses one.
    const auto link = [&](std::size_t block) { return mDisk->sector(2).subspan(block * 2); };
    const std::pair<const char*, std::function<void()>> damages[] = {
        {"more blocks than the tables hold",
         [&] {
             // Taken once, since newerControl() depends on the sector count that is patched here.
             // The claim still fits the disk, as 3 + 197 = 200 sectors, so the size of the device
             // does not give it away.
             const cc::ByteSpan control = newerControl();
             patchControl(control, kBlockCount, wordAt(control, kBlockCount) + 1);
             patchControl(control, kSectorsBeforeData, 3);
             std::ranges::fill(mDisk->sector(3), std::uint8_t{0});
         }},
        {"a wrong free count", [&] { patchControl(newerControl(), kFreeCount, 20); }},
        {"a directory that loops", [&] { cc::storeLe<std::uint32_t>(entry(2).subspan(5), 1); }},
        {"an entry outside its directory", [&] { cc::storeLe<std::uint32_t>(entry(1).subspan(5), 0xFFFFFFFF); }},
        {"an entry without a name", [&] { entry(1)[1] = 99; }},
        {"an entry without a record", [&] { entry(1)[13] = 9; }},
        {"a size beyond the chain", [&] { record(1)[15] = 5; }},
        {"two files on one chain", [&] { std::copy_n(&record(1)[27], 8, &record(2)[27]); }},
        {"a chain that loops", [&] { link(record(1)[33])[0] = record(1)[31], link(record(1)[33])[1] = 0; }},
        {"a page that is its own successor",
         [&] { cc::storeLe(link(newerControl()[kNameTable]), std::uint16_t{newerControl()[kNameTable]}); }},
        {"a miscounted page", [&] { --firstPage(kRecordTable)[4]; }},
        {"a page of names that counts more room than it has", [&] { firstPage(kNameTable)[4] += 8; }},
        {"a file whose last block is not its chain's", [&] { std::copy_n(&record(1)[31], 2, &record(1)[33]); }},
        {"a chain that ends in a link past the last block",
         [&] { cc::storeLe(link(record(1)[33]), static_cast<std::uint16_t>(wordAt(newerControl(), kBlockCount))); }},
        {"bytes after the last name", [&] { firstPage(kNameTable)[500] = 1; }},
    };
    const cc::Bytes intact = mDisk->bytes;
    for (const auto& [name, damage] : damages) {
        // Each damage starts from the intact disk, so a refusal can come from that damage alone.
        mDisk->bytes = intact;
        damage();
        EXPECT_EQ(restart(), fs::kInconsistent) << name;
    }
}

// 261 sectors hold 256 blocks with one table sector per copy, and leave a sector over: enough for a 257th block but
// not for its link, so nothing but the block count that the installation allows refuses the volume that claims it.
TEST_F(FlashVolume, RefusesMoreBlocksThanItsTablesHoldEvenWhereTheDeviceHasRoomForThem) {
    create(261);
    const cc::ByteSpan control = oddControl();
    ASSERT_EQ(wordAt(control, kBlockCount), 256U);
    ASSERT_EQ(wordAt(control, kSectorsBeforeData), 5U);
    // 4 sectors and 257 blocks again make 261, but the one table sector has room for 512 / 2 = 256
    // links.
    patchControl(control, kBlockCount, 257);
    patchControl(control, kSectorsBeforeData, 4);
    // Moves the blocks down one sector, to where the patched count has them begin, so their
    // contents still match their numbers. It overwrites the second control sector and leaves
    // sector 0 to be judged.
    std::ranges::copy(cc::ByteView(mDisk->bytes).subspan(5 * 512), mDisk->sector(4).begin());
    EXPECT_EQ(restart(), fs::kInconsistent);
}

// With two-byte links an entry id has 16 bits, of which 5 number the 17 slots of a page: 2048 pages of entries.
TEST_F(FlashVolume, RefusesTheEntryBeyondTheIdsThatItsLinksCanHoldAndKeepsTheOthers) {
    create(8000);
    std::uint32_t entries = 1;  // the root
    std::string last;
    int error = 0;
    // Each directory adds itself and up to 200 files. The root and 173 full directories make 1 +
    // 173 * 201 = 34,774 entries; the next directory and its files 0 to 40 bring them to 34,816,
    // and file 41 is refused.
    for (int directory = 0; error == 0; ++directory) {
        const std::string path = "/v/" + std::to_string(directory);
        ASSERT_EQ(mkdir_FS(path.c_str(), 07), 0);
        ++entries;
        for (int file = 0; file < 200 && error == 0; ++file) {
            const std::string name = path + "/" + std::to_string(file);
            file_FS* created = fopen_FS(name.c_str(), "w");
            error = created == nullptr ? errno : fclose_FS(created);
            entries += error == 0 ? 1 : 0;
            last = error == 0 ? name : last;
        }
    }
    EXPECT_EQ(error, fs::kNoSpace);
    EXPECT_EQ(entries, 2048U * 17);
    EXPECT_GT(freeBlocks(), 1000U) << "refused for its ids, not for its blocks";
    ASSERT_EQ(fflush_FS(nullptr), 0);
    ASSERT_EQ(restart(), 0);
    filestat_FS status;
    // The mount accepts a table that is full to its last id, and the newest entry is still there.
    EXPECT_EQ(stat_FS(last.c_str(), &status), 0);
}

// With two-byte links and 14 records to a page, record ids number 4096 pages. The slots of a page beyond them would
// give out ids that the links cut short, so the mount refuses it even where nothing else is wrong.
TEST_F(FlashVolume, RefusesAPageOfRecordsBeyondTheIdsThatItsLinksCanHold) {
    create(200);
    test::writeFile("/v/a", "");
    const cc::ByteSpan control = newerControl();
    const std::uint32_t first = wordAt(control, kRecordTable);
    const std::uint32_t added = wordAt(control, kFreeFirst);
    // The first free block becomes the second page of the table, in both copies of the block table.
    patchControl(control, kFreeFirst, cc::loadLe<std::uint16_t>(mDisk->sector(2).subspan(added * 2)));
    patchControl(control, kFreeCount, wordAt(control, kFreeCount) - 1);
    for (const std::uint32_t table : {1, 2}) {
        const auto link = [&](std::uint32_t block) { return mDisk->sector(table).subspan(block * 2, 2); };
        cc::storeLe(link(first), static_cast<std::uint16_t>(added));
        cc::storeLe(link(added), std::uint16_t{0xFFFE});
    }
    const cc::ByteSpan page = mDisk->sector(wordAt(control, kSectorsBeforeData) + added);
    const cc::ByteView records = firstPage(kRecordTable);
    std::ranges::fill(page, std::uint8_t{0});
    // 14 slots take 4 bits of a 16-bit id, so page 4096 would begin at 4096 * 16 = 65,536, one
    // past the largest id.
    cc::storeLe(page, std::uint32_t{4096});
    // 13 of 14 slots are free, since a copy of record 1 goes into slot 0. The header agrees with
    // the slots, so the page number is what has to be refused.
    cc::storeLe(page.subspan(4), std::uint16_t{13});
    std::ranges::copy(records.subspan(8 + 35, 35), page.subspan(8).begin());
    EXPECT_EQ(restart(), fs::kInconsistent);
}

TEST_F(FlashVolume, KeepsSerialsAndNameKeysUniqueWhenTheirCountersRunOut) {
    create(200);
    test::writeFile("/v/a", "a");
    patchControl(newerControl(), kNextSerial, 0x100000);
    patchControl(newerControl(), kNextNameKey, 0xFFFFFFFF);
    ASSERT_EQ(restart(), 0);
    test::writeFile("/v/b", "b");
    test::writeFile("/v/c", "c");
    ASSERT_EQ(restart(), 0);
    EXPECT_EQ(test::readTree("/v"), (test::FileTree{{"/a", "a"}, {"/b", "b"}, {"/c", "c"}}));
    // The serial counter has gone back to low numbers, and b has one that was not in use.
    EXPECT_EQ(fs::FsPath2Vol("v", fs::Access::Read)->nameOfSerial(2), "b");
}

TEST_F(FlashVolume, HardLinksShareOneFileUntilTheLastNameAndHandleAreGone) {
    create(200);
    const std::uint64_t empty = freeBlocks();
    test::writeFile("/v/a", "shared");
    ASSERT_EQ(on("/v/a", [](PathOwner& volume, const Place& a) { volume.link(a, {a.entry, "b"}); }), 0);
    EXPECT_EQ(on("/v", [](PathOwner& volume, const Place& root) { volume.link(root, {0, "c"}); }), fs::kNotPermitted);

    file_FS* a = fopen_FS("/v/a", "a");
    EXPECT_EQ(fopen_FS("/v/b", "a"), nullptr) << "a second writer";
    file_FS* b = fopen_FS("/v/b", "r");
    ASSERT_EQ(unlink_FS("/v/a"), 0);
    EXPECT_EQ(test::readFile("/v/b"), "shared");
    ASSERT_EQ(unlink_FS("/v/b"), 0);
    ASSERT_EQ(fflush_FS(nullptr), 0);
    // Both names are gone while two handles are open. The mount finds the file without a name and
    // frees its blocks; the handles can still be closed.
    ASSERT_EQ(restart(), 0);
    EXPECT_EQ(freeBlocks(), empty);
    EXPECT_EQ(fclose_FS(a) | fclose_FS(b), 0);
}

TEST_F(FlashVolume, EnforcesModesAndOwners) {
    create(200);
    test::writeFile("/v/d/file", "text");
    const auto setMode = [](const char* path, std::uint16_t mode) {
        return on(path, [&](PathOwner& volume, const Place& place) { volume.setMode(place, mode); });
    };
    const auto errorOfOpen = [](const char* path, const char* mode) {
        file_FS* file = fopen_FS(path, mode);
        return file != nullptr ? fclose_FS(file) : errno;
    };
    // Octal 0040 gives the owner's class nothing and the group read, and that is enough to read
    // but not to write.
    ASSERT_EQ(setMode("/v/d/file", 0040), 0);
    EXPECT_EQ(errorOfOpen("/v/d/file", "r"), 0);
    EXPECT_EQ(errorOfOpen("/v/d/file", "r+"), fs::kAccessDenied);

    // 0101 lets owner and others pass through the directory without reading or writing it: a new
    // name is refused, while the file below stays reachable.
    ASSERT_EQ(setMode("/v/d", 0101), 0);
    EXPECT_EQ(errorOfOpen("/v/d/new", "w"), fs::kAccessDenied);
    EXPECT_EQ(errorOfOpen("/v/d", "r"), 0) << "its owner may always list a directory";
    // Has to come after the modes are set, because from here on the caller is no longer the owner
    // and setMode is refused.
    ASSERT_EQ(on("/v/d", [](PathOwner& volume, const Place& place) { volume.setOwner(place, {7, 7}); }), 0);
    EXPECT_EQ(errorOfOpen("/v/d/file", "r"), 0);
    EXPECT_EQ(errorOfOpen("/v/d", "r"), fs::kAccessDenied);
    EXPECT_EQ(setMode("/v/d", 0777), fs::kNotPermitted);
    EXPECT_EQ(rename_FS("/v/d", "/v/e"), -1);
    EXPECT_EQ(errno, fs::kNotPermitted);
}

TEST_F(FlashVolume, ResizesSortsAndSumsOnRequest) {
    create(400);
    for (const char* name : {"/v/d/c", "/v/d/a", "/v/d/b/inner"}) {
        test::writeFile(name, std::string(2000, 'x'));
    }
    // Cut to 600 and then grown to 700: the 100 bytes added must read as zeros, though the file
    // had an x at each of them before.
    for (const std::uint32_t length : {600, 700}) {
        ASSERT_EQ(on("/v/d/a", [&](PathOwner& volume, const Place& place) { volume.setLength(place, length); }), 0);
    }
    const auto sortAndSum = [](PathOwner& volume, const Place& directory) {
        volume.sortDirectory(directory.entry, std::less<>());
        EXPECT_EQ(volume.status(directory, fs::DirectorySize::AllFilesBelow).size, 4700U);
        EXPECT_EQ(static_cast<fs::FsVolume&>(volume).pathOf(directory.entry), "/v/d");
    };
    ASSERT_EQ(on("/v/d", sortAndSum, fs::Resolve::Entry), 0);
    ASSERT_EQ(fflush_FS(nullptr), 0);
    ASSERT_EQ(restart(), 0);

    EXPECT_EQ(test::readFile("/v/d/a"), std::string(600, 'x') + std::string(100, '\0'));
    std::vector<std::string> names;
    for (cal::fs::ListIterator entry(opendir_FS("/v/d")); entry.next();) {
        names.emplace_back(entry.name());
    }
    EXPECT_THAT(names, ElementsAre("a", "b", "c"));
}

TEST_F(FlashVolume, StampsEachKindOfChangeWithTheClock) {
    create(200);
    Clock clock;
    clock.set(1000);
    ASSERT_EQ(mkdir_FS("/v/d", 0777), 0);
    clock.set(2000);
    file_FS* file = fopen_FS("/v/d/f", "w");
    EXPECT_EQ(timesOf("/v/d/f"), Times(2000, 2000));
    EXPECT_EQ(timesOf("/v/d"), Times(1000, 2000)) << "a new entry changes its directory";
    clock.set(3000);
    ASSERT_EQ(fwrite_FS("text", 4, 1, file), 1U);
    ASSERT_EQ(fclose_FS(file), 0);
    EXPECT_EQ(timesOf("/v/d/f"), Times(2000, 3000));
    clock.set(4000);
    EXPECT_EQ(test::readFile("/v/d/f"), "text");
    EXPECT_EQ(timesOf("/v/d/f"), Times(4000, 3000));

    clock.set(5000);
    ASSERT_EQ(rename_FS("/v/d/f", "/v/d/g"), 0);
    EXPECT_EQ(timesOf("/v/d/g"), Times(5000, 3000));
    EXPECT_EQ(timesOf("/v/d"), Times(1000, 2000)) << "a new name in the same directory";
    clock.set(6000);
    ASSERT_EQ(rename_FS("/v/d/g", "/v/g"), 0);
    EXPECT_EQ(timesOf("/v/g"), Times(6000, 3000));
    EXPECT_EQ(timesOf("/v/d"), Times(1000, 6000));
    EXPECT_EQ(timesOf("/v").second, 6000);

    clock.set(7000);
    // Not 0, so that the first check shows that the call has set it.
    std::uint32_t before = 1;
    const auto changeAttributes = [&](std::uint32_t bits, std::uint32_t mask) {
        return on("/v/g", [&](PathOwner& volume, const Place& g) { before = volume.changeAttributes(g, bits, mask); });
    };
    // Only the bits under the mask change: 0x35 & 0x0F leaves 0x05 set. Clearing 0x01 gives 0x04,
    // and an empty mask merely reads the word. Each call returns the word from before.
    ASSERT_EQ(changeAttributes(0x35, 0x0F), 0);
    EXPECT_EQ(before, 0U);
    ASSERT_EQ(changeAttributes(0x00, 0x01), 0);
    EXPECT_EQ(before, 0x05U);
    ASSERT_EQ(changeAttributes(0x00, 0x00), 0);
    EXPECT_EQ(before, 0x04U);
    EXPECT_EQ(timesOf("/v/g"), Times(6000, 3000)) << "the attribute word is no time stamp's business";

    clock.set(8000);
    ASSERT_EQ(on("/v/g", [](PathOwner& volume, const Place& g) { volume.setMode(g, 0640); }), 0);
    EXPECT_EQ(timesOf("/v/g"), Times(6000, 8000));
    clock.set(9000);
    // Given times are stored as they are, while std::nullopt stands for the clock's present time.
    ASSERT_EQ(on("/v/g", [](PathOwner& volume, const Place& g) { volume.setTimes(g, fs::FileTimes{11, 22}); }), 0);
    EXPECT_EQ(timesOf("/v/g"), Times(11, 22));
    ASSERT_EQ(on("/v/g", [](PathOwner& volume, const Place& g) { volume.setTimes(g, std::nullopt); }), 0);
    EXPECT_EQ(timesOf("/v/g"), Times(9000, 9000));

    clock.set(10'000);
    file_FS* listing = opendir_FS("/v/d");
    EXPECT_EQ(readdir_FS(listing, nullptr), nullptr);
    ASSERT_EQ(closedir_FS(listing), 0);
    EXPECT_EQ(timesOf("/v/d"), Times(10'000, 6000));

    // The times have to be on the disk before the restart, which the read-only option needs to
    // take effect.
    ASSERT_EQ(fflush_FS(nullptr), 0);
    mOptions.readOnly = true;
    ASSERT_EQ(restart(), 0);
    clock.set(11'000);
    EXPECT_EQ(test::readFile("/v/g"), "text");
    EXPECT_EQ(timesOf("/v/g"), Times(9000, 9000)) << "kept, and not touched on a volume that cannot be written";
    EXPECT_EQ(timesOf("/v/d"), Times(10'000, 6000));
    filestat_FS listed;
    listing = opendir_FS("/v");
    while (dirent_FS* entry = readdir_FS(listing, &listed)) {
        if (std::strcmp(entry->name, "g") == 0) {
            EXPECT_EQ(Times(listed.accessTime, listed.modificationTime), Times(9000, 9000));
        }
    }
    ASSERT_EQ(closedir_FS(listing), 0);
}

TEST_F(FlashVolume, KeepsOnlyTheTimesThatItIsToldToKeep) {
    Clock clock;
    for (const bool keepAccess : {false, true}) {
        SCOPED_TRACE(keepAccess);
        fs::fvol::VolumeDescriptor options;
        // The two passes are opposites: each keeps one kind of time and must leave the other at
        // 100, when the file was made.
        options.keepAccessTimes = keepAccess;
        options.keepModificationTimes = !keepAccess;
        create(200, options);
        clock.set(100);
        test::writeFile("/v/f", "text");
        clock.set(200);
        EXPECT_EQ(test::readFile("/v/f"), "text");
        ASSERT_EQ(rename_FS("/v/f", "/v/g"), 0);
        file_FS* file = fopen_FS("/v/g", "a");
        ASSERT_EQ(fwrite_FS("more", 4, 1, file), 1U);
        ASSERT_EQ(fcloseFlushed(file), 0);
        EXPECT_EQ(timesOf("/v/g"), keepAccess ? Times(200, 100) : Times(100, 200));
        filestat_FS status;
        ASSERT_EQ(stat_FS("/v/g", &status), 0);
        EXPECT_EQ(status.mode & fs::kModeNoTimeStamps, keepAccess ? 0 : fs::kModeNoTimeStamps);
    }
}

TEST_F(FlashVolume, AWriteThatTheFullVolumeRefusesIsNoModification) {
    create(60);
    Clock clock;
    clock.set(100);
    file_FS* file = fopen_FS("/v/large", "w");
    // As many bytes as the whole disk has, so the write has to fall short, and it ends on a block
    // boundary.
    const std::string bytes(60 * 512, 'x');
    const std::size_t written = fwrite_FS(bytes.data(), 1, bytes.size(), file);
    EXPECT_LT(written, bytes.size());
    EXPECT_EQ(written % 512, 0U);
    clock.set(200);
    EXPECT_EQ(fwrite_FS("y", 1, 1, file), 0U);
    EXPECT_EQ(errno, fs::kNoSpace);
    EXPECT_EQ(fcloseFlushed(file), 0);
    // Still 100, as the byte refused at 200 changed nothing.
    EXPECT_EQ(timesOf("/v/large").second, 100);
}

// A record holds 32 bits of seconds since 1970; a time outside them would come back as another.
TEST_F(FlashVolume, RefusesTimesThatItCannotHold) {
    create(200);
    test::writeFile("/v/f", "text");
    const auto setStatus = [](std::int64_t access, std::int64_t modification) {
        return on("/v/f", [&](PathOwner& volume, const Place& f) {
            filestat_FS status = volume.status(f, fs::DirectorySize::Zero);
            status.accessTime = access;
            status.modificationTime = modification;
            volume.setStatus(f, status);
        });
    };
    constexpr std::int64_t kLast = 0xFFFFFFFF;
    ASSERT_EQ(setStatus(kLast, 1), 0);
    EXPECT_EQ(timesOf("/v/f"), Times(kLast, 1));
    // In each of these two calls one time is valid, yet neither is stored: the last check finds
    // the earlier pair.
    EXPECT_EQ(setStatus(-1, 5), fs::kInvalid);
    EXPECT_EQ(setStatus(5, kLast + 1), fs::kInvalid);
    ASSERT_EQ(fflush_FS(nullptr), 0);
    ASSERT_EQ(restart(), 0);
    EXPECT_EQ(timesOf("/v/f"), Times(kLast, 1));
}

TEST_F(FlashVolume, OpensTheEntryThatAListingGaveUnlessItHasLeft) {
    create(200);
    for (const char* name : {"a", "b", "c"}) {
        test::writeFile(std::string("/v/d/") + name, name);
    }
    const auto list = [](PathOwner& volume, const Place& d) {
        const auto listing = volume.openDirectory(d.entry);
        dirent_FS entry;
        const auto contentsOfCurrent = [&] {
            // read() shortens the span to the part it did not fill. For a file of one byte 7 of 8
            // are left over, so the text is 8 - 7 = 1 long.
            const auto file = listing->openCurrentEntry({.read = true});
            std::string text(8, '\0');
            cc::ByteSpan rest = cc::writableBytesAt(text.data(), text.size());
            EXPECT_TRUE(file->read(rest));
            file->close();
            return text.substr(0, text.size() - rest.size());
        };
        EXPECT_EQ(fs::errorOf([&] { static_cast<void>(listing->openCurrentEntry({.read = true})); }), fs::kNoEntry);
        ASSERT_TRUE(listing->readEntry(entry, nullptr));
        EXPECT_EQ(contentsOfCurrent(), "a");
        ASSERT_TRUE(listing->readEntry(entry, nullptr));
        EXPECT_STREQ(entry.name, "b");
        // The current entry leaves the directory: it can no longer be opened, but the listing
        // still finds its way to c.
        volume.remove({d.entry, "b"});
        EXPECT_EQ(fs::errorOf([&] { static_cast<void>(listing->openCurrentEntry({.read = true})); }), fs::kNoEntry);
        ASSERT_TRUE(listing->readEntry(entry, nullptr));
        EXPECT_STREQ(entry.name, "c");
        EXPECT_EQ(contentsOfCurrent(), "c");
        EXPECT_FALSE(listing->readEntry(entry, nullptr));
        listing->rewindListing();
        ASSERT_TRUE(listing->readEntry(entry, nullptr));
        EXPECT_EQ(contentsOfCurrent(), "a");
        listing->close();
    };
    EXPECT_EQ(on("/v/d", list, fs::Resolve::Entry), 0);
}

TEST_F(FlashVolume, TellsWhatItHoldsAndHowMuchRoomIsLeft) {
    // 200 sectors of 512 bytes: 196 blocks with two-byte links in one table sector per copy.
    create(200);
    const auto info = [] { return fs::FsPath2Vol("v", fs::Access::Read)->info(); };
    fs::VolumeInfo empty = info();
    EXPECT_EQ(empty.kind, fs::VolumeKind::Flash);
    EXPECT_EQ(empty.blockBytes, 512U);
    EXPECT_EQ(empty.totalBlocks, 196U);
    EXPECT_EQ(empty.freeBlocks, 193U) << "one page of each table";
    EXPECT_EQ(empty.availableBlocks, 184U) << "8 kept back, and 1 for the record that was used last";
    EXPECT_EQ(empty.tableSectors, 1U);
    EXPECT_EQ(empty.cacheUnits, 20U);

    test::writeFile("/v/f", std::string(1000, 'f'));
    const fs::VolumeInfo used = info();
    EXPECT_EQ(used.commitCount, empty.commitCount + 1);
    // 193 less two, as 1000 bytes need two blocks and the new entry, name and record fit in pages
    // that exist already.
    EXPECT_EQ(used.freeBlocks, 191U) << "two blocks of data";

    const auto has = [](std::string_view name) { return fs::FsPath2Vol("v", fs::Access::Read)->hasEntryNamed(name); };
    EXPECT_TRUE(has("f"));
    EXPECT_TRUE(has("v")) << "the root is named after the volume";
    EXPECT_FALSE(has("g"));
}

TEST_F(FlashVolume, ReportsAsAvailableWhatAFileCanTakeBeforeTheNextCommit) {
    create(200);
    test::writeFile("/v/old", std::string(100 * 512, 'o'));
    file_FS* file = fopen_FS("/v/f", "w");
    const std::string block(512, 'b');
    const auto write = [&] { return fwrite_FS(block.data(), 1, block.size(), file) == block.size(); };
    const auto info = [] { return fs::FsPath2Vol("v", fs::Access::Read)->info(); };
    const std::pair<const char*, std::function<void()>> states[] = {
        {"just committed", [] {}},
        {"with the end of a chain not yet written", [&] { ASSERT_TRUE(write()); }},
        {"with blocks freed since the commit", [&] { ASSERT_EQ(unlink_FS("/v/old"), 0); }},
    };
    for (const auto& [name, reach] : states) {
        SCOPED_TRACE(name);
        ASSERT_EQ(fclose_FS(file), 0);
        // Opening with w empties the file, and the flush then commits, so the blocks from the last
        // state are free again.
        file = fopen_FS("/v/f", "w");
        ASSERT_EQ(fflush_FS(nullptr), 0);
        reach();
        const fs::VolumeInfo before = info();
        std::uint32_t taken = 0;
        // A write that first needs a commit succeeds too, but raises the commit count. It ends the
        // loop uncounted, as the question is what fits before it.
        while (write() && info().commitCount == before.commitCount) {
            ++taken;
        }
        EXPECT_EQ(taken, before.availableBlocks);
    }
    EXPECT_EQ(fcloseFlushed(file), 0);
}

TEST_F(FlashVolume, ServesTheControlsOfAnOpenFile) {
    create(200);
    const std::uint64_t empty = freeBlocks();
    test::writeFile("/v/f", "0123456789");
    ASSERT_EQ(mkdir_FS("/v/e", 0777), 0);
    const auto controls = [](PathOwner& volume, const Place& root) {
        const auto reader = volume.open({root.entry, "f"}, {.read = true}, 0);
        const auto isOpen = [&](std::string_view name) { return volume.isOpen({root.entry, name}); };
        EXPECT_TRUE(isOpen("f"));
        EXPECT_FALSE(isOpen("e"));
        EXPECT_FALSE(isOpen("none"));
        EXPECT_EQ(reader->status(fs::DirectorySize::Zero).size, 10U);
        EXPECT_EQ(fs::errorOf([&] { reader->setLength(4); }), fs::kAccessDenied);
        EXPECT_EQ(fs::errorOf([&] { volume.removeUnlessOpen({root.entry, "f"}); }), fs::kInvalid);

        const auto writer = volume.open({root.entry, "f"}, {.read = true, .write = true}, 0);
        writer->setLength(4);
        EXPECT_EQ(reader->status(fs::DirectorySize::Zero).size, 4U);
        // Removes the name through the handle. The file lives on for both handles, but f can no
        // longer be asked for.
        writer->removeEntry();
        EXPECT_FALSE(isOpen("f"));
        std::string text(8, '\0');
        cc::ByteSpan rest = cc::writableBytesAt(text.data(), text.size());
        EXPECT_TRUE(reader->read(rest));
        EXPECT_EQ(text.substr(0, text.size() - rest.size()), "0123") << "what stays open stays readable";

        // An open directory is busy, even for the handle that has it open.
        const auto listing = volume.openDirectory(static_cast<fs::FsVolume&>(volume).childOf(root.entry, "e"));
        EXPECT_EQ(fs::errorOf([&] { listing->removeEntry(); }), fs::kBusy);
        EXPECT_EQ(fs::errorOf([&] { volume.removeUnlessOpen({root.entry, "e"}); }), fs::kBusy);
        reader->close();
        writer->close();
        listing->close();
    };
    ASSERT_EQ(on("/v", controls), 0);
    EXPECT_EQ(test::readFile("/v/f"), std::nullopt);
    EXPECT_EQ(test::readTree("/v"), (test::FileTree{{"/e", std::nullopt}}));
    EXPECT_EQ(rmdir_FS("/v/e"), 0);
    EXPECT_EQ(freeBlocks(), empty) << "the last close freed what the removed name had";
}

TEST_F(FlashVolume, CommitsDataWrittenInPlaceWithoutTheStepThatCopiesTheTables) {
    create(200);
    test::writeFile("/v/f", std::string(1000, 'f'));
    const auto sequence = [&] { return wordAt(newerControl(), kSequence); };
    const auto change = [](const char* mode, long at, const char* bytes) {
        file_FS* file = fopen_FS("/v/f", mode);
        ASSERT_EQ(fseek_FS(file, at, SEEK_SET), 0);
        ASSERT_EQ(fwrite_FS(bytes, 1, std::strlen(bytes), file), std::strlen(bytes));
        ASSERT_EQ(fcloseFlushed(file), 0);
    };
    const struct {
        const char* what;
        const char* mode;
        long at;
        std::uint32_t controlWrites;  // changing, committing, clean
    } cases[] = {
        {"in place", "r+", 10, 2},
        {"at the end", "a", 0, 3},
    };
    for (const auto& item : cases) {
        const std::uint32_t before = sequence();
        change(item.mode, item.at, "new");
        // The sequence goes up by one with each control sector written, so the difference counts
        // the steps of the commit. Data in place leaves the tables alone and does without the step
        // in the middle.
        EXPECT_EQ(sequence(), before + item.controlWrites) << item.what;
        EXPECT_EQ(newerControl()[kState], 1) << item.what;
    }
    ASSERT_EQ(restart(), 0);
    EXPECT_EQ(test::readFile("/v/f"), std::string(10, 'f') + "new" + std::string(987, 'f') + "new");

    filestat_FS root;
    ASSERT_EQ(stat_FS("/v", &root), 0);
    EXPECT_EQ(root.mode, fs::kModeDirectory | 07) << "a new volume's root may be used by anyone";
    EXPECT_EQ(root.size, 0U);
}

TEST_F(FlashVolume, DirectTransfersSeeAndReplaceWhatTheCacheHolds) {
    create(200);
    const auto transfer = [](PathOwner& volume, const Place& place) {
        const auto file = volume.open(place, {.read = true, .write = true, .create = true, .direct = true}, 0700);
        fs::SectorBuffer buffer(2048);
        const auto put = [&](cc::ByteView bytes, int position) {
            file->seek(position, fs::SeekOrigin::Start);
            file->write(bytes);
        };
        // Lies in the second sector and may still be cached when the direct write covers it. If it
        // were not dropped, it would overwrite the new data later.
        put(cc::asBytes("replaced"), 600);
        std::ranges::fill(buffer.bytes(), std::uint8_t{'d'});
        put(buffer.bytes(), 0);
        // Six bytes are no whole sector and may stay in the cache, so the direct read of 2048
        // bytes has to see them there.
        put(cc::asBytes("cached"), 1200);

        cc::ByteSpan rest = buffer.bytes();
        file->seek(0, fs::SeekOrigin::Start);
        EXPECT_TRUE(file->read(rest));
        EXPECT_EQ(cc::asText(buffer.bytes()), std::string(1200, 'd') + "cached" + std::string(842, 'd'));
    };
    EXPECT_EQ(on("/v/file", transfer), 0);
}

TEST_F(FlashVolume, RefusesWritesWhenReadOnlyAndIsUnformattedAfterAnUninstall) {
    create(200);
    test::writeFile("/v/file", "text");
    mOptions.readOnly = true;
    ASSERT_EQ(restart(), 0);
    EXPECT_EQ(test::readFile("/v/file"), "text");
    EXPECT_EQ(unlink_FS("/v/file"), -1);
    EXPECT_EQ(errno, fs::kReadOnly);

    mOptions.readOnly = false;
    ASSERT_EQ(restart(), 0);
    ASSERT_EQ(unmount_FS("v"), 0);
    fs::volumeTable().uninstall("v");
    // The uninstall has undone the formatting, so the same refusal comes as from a blank disk.
    EXPECT_EQ(restart(), fs::kInvalid);

    // 12 sectors are too few for a volume, and 500 bytes is no sector size that it takes.
    EXPECT_EQ(fs::errorOf([] { fs::fvol::Geometry::fit(512, 0, 12, 0); }), fs::kNoSpace);
    EXPECT_EQ(fs::errorOf([] { fs::fvol::Geometry::fit(500, 0, 100, 0); }), fs::kInvalid);
}

}  // namespace
