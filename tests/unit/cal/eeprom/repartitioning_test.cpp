#include <gmock/gmock.h>

#include "cc/syslog/platform_log.h"
#include "tests/support/eeprom_blocks.h"
#include "tests/support/test_log.h"
#include "tests/unit/cal/eeprom/memory_eeprom.h"

namespace cal {
namespace {

cc::Bytes table(const std::vector<std::uint32_t>& starts) {
    cc::Bytes bytes(4 + 4 * starts.size());
    cc::ByteWriter writer(bytes);
    writer.u8('P').u8('L').u8(static_cast<std::uint8_t>(starts.size())).u8(0);
    for (const std::uint32_t start : starts) {
        writer.le(start);
    }
    return bytes;
}

PartitionSizes sizesOf(const PartitionList& partitions) {
    PartitionSizes sizes;
    for (const auto& partition : partitions) {
        sizes.push_back(partition->size());
    }
    return sizes;
}

TEST(PartitionTable, IsAcceptedOnlyWithStartsInOrderOnTheDevice) {
    const std::pair<cc::Bytes, PartitionSizes> cases[] = {
        {table({12, 100}), {88, 900}},
        {table({16, 100, 1000}), {84, 900, 0}},
        {table({16, 0, 600}), {584, 0, 400}},
        {table({16, 100, 0}), {84, 900, 0}},
        {table({16, 100, 99}), {}},
        {table({20, 500, 0, 400}), {}},
        {table({12, 1001}), {}},
        {table({0, 100}), {}},
        {table({11, 100}), {}},
        {table({}), {}},
        {bytesOf("PX\2"), {}},
        {bytesOf("PL\xFF"), {}},
    };
    for (auto [image, sizes] : cases) {
        image.resize(1000, 0xFF);
        EXPECT_EQ(sizesOf(MemoryEeprom(image).initPartitions(false)), sizes);
    }
}

// Earlier code wrote byte 3 as 0 and never read it. Without a whole record at the page that it names, it is not a
// change under way.
TEST(PartitionTable, AByte3ThatNamesNoRecordIsReadAsBeforeAndHoldsBackNoChange) {
    for (const int mark : {0x00, 0x01, 0x02, 0x03, 0x80, 0xFF}) {
        cc::Bytes image = table({12, 600});
        image[3] = static_cast<std::uint8_t>(mark);
        image.resize(2000, 0xFF);
        image[128] = 't';
        MemoryEeprom storage(image);
        EXPECT_EQ(sizesOf(storage.initPartitions(false)), (PartitionSizes{588, 1400})) << mark;
        EXPECT_EQ(storage.image, image) << mark;
        EXPECT_TRUE(storage.addPartition(2, 100)) << mark;
        EXPECT_EQ(sizesOf(storage.initPartitions(false)), (PartitionSizes{588, 1296, 100})) << mark;
        EXPECT_EQ(storage.image[3], 0) << mark;
    }
}

// A record of a change with one run, laid out from the table of docs/eeprom.md rather than by the code under test.
cc::Bytes changeRecord(const cc::Bytes& newTable, std::uint32_t runOffset, const cc::Bytes& run) {
    cc::Bytes rest(4 + newTable.size() + 4 + 8 + run.size());
    cc::ByteWriter(rest)
        .le(static_cast<std::uint32_t>(newTable.size()))
        .bytes(newTable)
        .le(std::uint32_t{1})
        .le(runOffset)
        .le(static_cast<std::uint32_t>(run.size()))
        .bytes(run);
    return record("tpch", cc::Crc32::of(rest), static_cast<std::uint32_t>(rest.size())) + rest;
}

// Only a byte 3 with one bit set names a place, and only a whole record whose CRC is right is a change to finish:
// anything else is left as it is, as a board that wrote no change left it.
TEST(PartitionTable, FinishesAChangeOnlyFromAWholeRecordAtThePlaceThatByte3Names) {
    const cc::Bytes moved = bytesOf("moved");
    const cc::Bytes good = changeRecord(table({12, 1000}), 1500, moved);
    cc::Bytes damaged = good;
    damaged[20] ^= 0x01;
    cc::Bytes overlong = good;
    cc::ByteWriter(cc::ByteSpan(overlong).subspan(8)).le(std::uint32_t{5000});
    struct Case {
        const char* what;
        std::uint8_t mark;
        std::uint32_t place;
        const cc::Bytes& record;
        bool finished;
    };
    const Case cases[] = {
        {"a whole record at page 2", 0x02, 128, good, true},
        {"a whole record at page 8", 0x08, 512, good, true},
        {"a record whose data lost a bit", 0x02, 128, damaged, false},
        {"a record whose size runs past the device", 0x02, 128, overlong, false},
        {"two bits, with a record at 3 pages", 0x03, 192, good, false},
        {"two bits, with a record at 6 pages", 0x06, 384, good, false},
        {"all bits, with a record at 255 pages' place", 0xFF, 1216, good, false},
        {"one bit naming page 4, the record at page 2", 0x04, 128, good, false},
    };
    for (const Case& c : cases) {
        cc::Bytes image = table({12, 600});
        image[3] = c.mark;
        image.resize(2000, 0xFF);
        std::ranges::copy(c.record, image.begin() + std::min<std::size_t>(c.place, image.size() - c.record.size()));
        MemoryEeprom storage(image);
        const PartitionSizes sizes = sizesOf(storage.initPartitions(false));
        if (c.finished) {
            EXPECT_EQ(sizes, (PartitionSizes{988, 1000})) << c.what;
            EXPECT_TRUE(std::equal(moved.begin(), moved.end(), storage.image.begin() + 1500)) << c.what;
            EXPECT_EQ(storage.image[3], 0) << c.what;
        } else {
            EXPECT_EQ(sizes, (PartitionSizes{588, 1400})) << c.what;
            EXPECT_EQ(storage.image, image) << c.what;
        }
    }
}

TEST(PartitionTable, IsCreatedWithTheRestOfTheDeviceInTheGlobalPartition) {
    MemoryEeprom storage(cc::Bytes(16384, 'x'));
    for (const PartitionSizes& refused :
         {PartitionSizes{1000}, {1000, 0, 1000}, {12, 12, 12, 12}, {16361, 12}, {0xFFFFFFF0, 32}}) {
        EXPECT_TRUE(storage.createPartitions(refused).empty());
    }
    EXPECT_EQ(storage.image, cc::Bytes(16384, 'x'));

    EXPECT_THAT(sizesOf(storage.createPartitions({1000, 12, 1000})), testing::ElementsAre(1000, 14368, 1000));
    EXPECT_EQ(cc::Bytes(storage.image.begin(), storage.image.begin() + 16), table({16, 1016, 15384}));
    EXPECT_EQ(contentsOf(storage), "[][][]");
    EXPECT_EQ(storage.dataCapacity(), 16368U);
}

struct Repartitioning : testing::Test {
    // The global partition needs 59 bytes. Its reverse block is damaged.
    Repartitioning() {
        const PartitionList& partitions = storage.createPartitions({100, 12});
        EXPECT_TRUE(append(*partitions[0], blockImage("tbdm", bytesOf("local"))));
        EXPECT_TRUE(append(*partitions[1], blockImage("json", bytesOf("global"))));
        partitions[1]->appendReverseBlock("tbdm", bytesOf("value"));
        partitions[1]->reverseBlocks()[0]->updateCrc();
        storage.image[2000 - 13] = 'E';
        before = storage.image;
        storage.initPartitions(true);
    }

    static constexpr const char* kContents = "[tbdm:local ][json:global <valuE! ]";
    MemoryEeprom storage{cc::Bytes(2000, 0xFF)};
    cc::Bytes before;
};

TEST_F(Repartitioning, MovesBlocksThatWereNeverScannedAndDoesNotValidateDamagedOnes) {
    PartitionSizes sizes{29, 0, 396};
    ASSERT_TRUE(storage.movePartitions(sizes, {0, 1}));
    EXPECT_EQ(sizes[1], 1559U);
    ASSERT_TRUE(append(*storage.partitions()[2], blockImage("j000", {})));

    sizes = {29, 0, 396};
    ASSERT_TRUE(storage.movePartitions(sizes, {0, 1}));
    EXPECT_EQ(contentsOf(storage), kContents + std::string("[j000: ]"));
}

TEST_F(Repartitioning, RefusesWhatDoesNotFitWithTheDeviceUntouched) {
    PartitionSizes tooSmall{28, 0};
    EXPECT_FALSE(storage.movePartitions(tooSmall, {0, 1}));
    // The global partition has 1888 bytes, and keeps its 59 with a journal of 1825.
    for (const std::uint32_t size : {0U, 1826U, 1885U, 0xFFFFFFFEU}) {
        EXPECT_FALSE(storage.addPartition(2, size)) << size;
    }
    for (const std::uint32_t size : {0U, 28U, 100U, 1930U, 0xFFFFFFFEU}) {
        EXPECT_FALSE(storage.resizePartition(0, size)) << size;
    }
    EXPECT_FALSE(storage.resizePartition(1, 200) || storage.resizePartition(2, 200));
    EXPECT_FALSE(storage.addPartition(1, 100) || storage.removePartition(1) || storage.removePartition(2));
    EXPECT_EQ(storage.image, before);

    // This fits, but leaves no room, unused by the old layout and the new, for the copy of the change that a reset
    // must find.
    EXPECT_FALSE(storage.addPartition(2, 1825));
    EXPECT_EQ(storage.image, before);
    EXPECT_TRUE(storage.addPartition(2, 1500));
}

// A failed write may cost the block that it wrote; a failed read costs none.
TEST_F(Repartitioning, NeverReportsSuccessAfterAFailedAccessUnlessAllBlocksAreThere) {
    const std::pair<std::function<bool(PartitionedEeprom&)>, std::string> changes[] = {
        {[](PartitionedEeprom& device) { return device.addPartition(2, 50); }, kContents + std::string("[]")},
        {[](PartitionedEeprom& device) { return device.resizePartition(0, 150); }, kContents},
    };
    for (const auto& [change, after] : changes) {
        for (const bool failWrites : {false, true}) {
            // As many as a change that nothing fails makes.
            int accesses = 0;
            MemoryEeprom sound(before);
            sound.initPartitions(true);
            (failWrites ? sound.writeFails : sound.readFails) = [&] { return ++accesses < 0; };
            ASSERT_TRUE(change(sound));
            for (int failing = 0, total = accesses; failing < total; ++failing) {
                MemoryEeprom device(before);
                device.initPartitions(true);
                accesses = 0;
                bool failedBeforeAnyWrite = false;
                (failWrites ? device.writeFails : device.readFails) = [&] {
                    failedBeforeAnyWrite = failedBeforeAnyWrite || (accesses == failing && device.image == before);
                    return accesses++ == failing;
                };
                bool done = false;
                try {
                    done = change(device);
                } catch (const ReadFailed&) {
                    EXPECT_FALSE(failedBeforeAnyWrite);
                }
                device.readFails = [] { return false; };
                EXPECT_FALSE(done && failWrites && failing < accesses) << failing;
                EXPECT_TRUE(!failedBeforeAnyWrite || device.image == before) << failing;
                const std::string found = contentsOf(device);
                EXPECT_TRUE(!done || found == after) << failing;
                EXPECT_TRUE(failWrites || found == after || device.image == before) << failing << ": " << found;
            }
        }
    }
}

// The table is the last of a change's writes but the one that says it is done, so its failure has a line of its own;
// the record that the change left finishes it at the next start.
TEST_F(Repartitioning, NamesAFailedWriteOfTheTableAndFinishesTheChangeAtTheNextStart) {
    const std::pair<std::function<bool(PartitionedEeprom&)>, std::vector<std::string>> changes[] = {
        {[](PartitionedEeprom& device) { return device.resizePartition(0, 150); },
         {"resizePartition: writePartLocator() error"}},
        {[](PartitionedEeprom& device) { return device.addPartition(2, 50); },
         {"movePartitions: writePartLocator() error", "addPartition: error while moving partition data"}},
        {[](PartitionedEeprom& device) { return device.formatPartition(1); },
         {"formatPartition: writePartLocator() error"}},
        {[](PartitionedEeprom& device) {
             return !device.createPartitions({100, 12, 50}).empty();
         },
         {"createPartitions: writePartLocator() error"}},
    };
    test::Log log;
    const auto logger = log.syslog().getLogger("calsyslog");
    setPlatformLogger(logger.get());
    for (const auto& [change, lines] : changes) {
        MemoryEeprom sound(before);
        sound.initPartitions(true);
        ASSERT_TRUE(change(sound));
        log.takeLines();

        MemoryEeprom device(before);
        device.initPartitions(true);
        device.writeFailsAt = [](std::uint32_t offset) { return offset == 0; };
        EXPECT_FALSE(change(device)) << lines.front();
        EXPECT_EQ(log.takeLines(), lines);
        device.writeFailsAt = [](std::uint32_t /*offset*/) { return false; };
        device.initPartitions(true);
        EXPECT_EQ(contentsOf(device), contentsOf(sound)) << lines.front();
    }
    setPlatformLogger(nullptr);
}

// A start that cannot finish the change that byte 3 names leaves it for the next, and no request may overtake it: a
// second change laid out over the first's half-written runs would move blocks that are not where the table says.
TEST_F(Repartitioning, RefusesEveryChangeWhileAnEarlierOneIsUnfinishedAndFinishesItOnceTheDeviceWrites) {
    MemoryEeprom sound(before);
    sound.initPartitions(true);
    ASSERT_TRUE(sound.resizePartition(0, 150));

    const std::function<bool(PartitionedEeprom&)> requests[] = {
        [](PartitionedEeprom& device) { return device.formatPartition(1); },
        [](PartitionedEeprom& device) { return device.addPartition(2, 50); },
        [](PartitionedEeprom& device) { return device.resizePartition(0, 300); },
        [](PartitionedEeprom& device) {
            return !device.createPartitions({100, 12, 50}).empty();
        },
    };
    test::Log log;
    const auto logger = log.syslog().getLogger("calsyslog");
    setPlatformLogger(logger.get());
    for (std::size_t index = 0; index < std::size(requests); ++index) {
        MemoryEeprom device(before);
        device.initPartitions(true);
        device.writeFailsAt = [](std::uint32_t offset) { return offset == 0; };
        ASSERT_FALSE(device.resizePartition(0, 150));
        ASSERT_NE(device.image[3], 0) << "the change is left to the next start";

        // The device fails every write during the start, and heals before the host's request.
        device.writeFailsAt = [](std::uint32_t /*offset*/) { return false; };
        device.writeFails = [] { return true; };
        device.initPartitions(true);
        device.writeFails = [] { return false; };
        const cc::Bytes unfinished = device.image;
        log.takeLines();
        EXPECT_FALSE(requests[index](device)) << index;
        EXPECT_EQ(device.image, unfinished) << index;
        EXPECT_THAT(log.takeLines(),
                    testing::Contains(testing::HasSubstr("an earlier change of the table is not finished")))
            << index;

        device.initPartitions(true);
        EXPECT_EQ(device.image[3], 0) << index;
        EXPECT_EQ(contentsOf(device), contentsOf(sound)) << index;
    }
    setPlatformLogger(nullptr);
}

// The record lies in bytes that neither layout uses, and a change that is done gives them back what they held, so that
// it leaves nothing behind that a later reader could take for a change.
TEST_F(Repartitioning, GivesTheRecordsBytesBackWhatTheyHeldOnceTheChangeIsDone) {
    const std::function<bool(PartitionedEeprom&)> changes[] = {
        [](PartitionedEeprom& device) { return device.addPartition(2, 50); },
        [](PartitionedEeprom& device) { return device.resizePartition(0, 150); },
        [](PartitionedEeprom& device) { return device.formatPartition(1); },
        [](PartitionedEeprom& device) {
            return !device.createPartitions({100, 12, 50}).empty();
        },
    };
    for (std::size_t index = 0; index < std::size(changes); ++index) {
        cc::Bytes pattern = before;
        // Bytes that no block holds are not always 0xFF on a used device.
        for (std::size_t offset = 200; offset < 1800; ++offset) {
            pattern[offset] = static_cast<std::uint8_t>(offset * 7);
        }
        MemoryEeprom device(pattern);
        device.initPartitions(true);
        std::optional<std::uint32_t> place;
        cc::Bytes marked;
        device.writeFailsAt = [&](std::uint32_t offset) {
            place = place.value_or(offset);
            if (offset == 3 && marked.empty()) {
                marked = device.image;
            }
            return false;
        };
        ASSERT_TRUE(changes[index](device)) << index;
        ASSERT_TRUE(place && !marked.empty()) << index;
        const BlockHeader header = BlockHeader::decode(cc::ByteView(marked).subspan(*place));
        ASSERT_EQ(header.tag, blockTag("tpch")) << index << " at " << *place;
        const auto extent = static_cast<std::ptrdiff_t>(header.extent());
        EXPECT_TRUE(
            std::equal(pattern.begin() + *place, pattern.begin() + *place + extent, device.image.begin() + *place))
            << index << " at " << *place;
    }
}

}  // namespace
}  // namespace cal
