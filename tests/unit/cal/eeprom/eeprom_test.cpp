// The real drivers against the models of the I2C controller and the EEPROM.
#include <gmock/gmock.h>

#include <set>

#include "cal/eeprom/eeprom_storage.h"
#include "cc/text.h"
#include "tests/support/eeprom_blocks.h"
#include "tests/support/thread.h"
#include "tests/unit/support/i2c_board.h"

namespace cal {
namespace {

using namespace std::chrono_literals;

struct Eeprom : testing::Test, test::I2cBoard {
    std::string contentsAfterRestart() {
        storage = makeControllerEeprom();
        return contentsOf(*storage);
    }

    IPartition& partition(std::size_t index) { return *storage->partitions().at(index); }

    std::unique_ptr<IEeprom> storage = makeControllerEeprom();
};

TEST_F(Eeprom, WritesAcrossPagesAndCutsTransfersAtTheCapacity) {
    cc::Bytes data(100);
    std::generate(data.begin(), data.end(), [i = 0]() mutable { return static_cast<std::uint8_t>(i++); });
    cc::Bytes expected = cells;
    std::copy(data.begin(), data.end(), expected.begin() + 60);
    std::copy_n(data.begin(), 4, expected.end() - 4);

    eeprom.writeCycle = 5ms;
    EXPECT_EQ(storage->write(60, data.data(), 100), 100U);
    EXPECT_EQ(storage->write(16380, data.data(), 100), 4U);
    EXPECT_EQ(storage->write(65536, data.data(), 100), 0U);
    EXPECT_EQ(cells, expected);

    cc::Bytes all(20000);
    EXPECT_EQ(storage->read(16384, all.data(), 1), 0U);
    all.resize(storage->read(0, all.data(), 20000));
    EXPECT_EQ(all, expected);
}

// A page of 64 bytes between two shorter ones: its first bytes are new, the next is anything, the rest are old.
TEST_F(Eeprom, APowerCutDuringAPageWriteLeavesThePageWrittenUpToAByte) {
    cc::Bytes data(100);
    std::generate(data.begin(), data.end(), [i = 0]() mutable { return static_cast<std::uint8_t>(i++); });
    std::set<std::size_t> borders;
    for (std::uint64_t cut = 2; cut < 34; ++cut) {
        std::ranges::fill(cells, 0xFF);
        supply = {.operations = cut - 2, .cutAt = cut};
        EXPECT_THROW(storage->write(60, data.data(), 100), sim::PowerCut);
        EXPECT_TRUE(std::equal(data.begin(), data.begin() + 4, cells.begin() + 60));
        const auto page = std::span(cells).subspan(64, 64);
        const auto border =
            static_cast<std::size_t>(std::ranges::mismatch(page, std::span(data).subspan(4, 64)).in1 - page.begin());
        ASSERT_LT(border, page.size()) << "the page was written whole";
        EXPECT_THAT(page.subspan(border + 1), testing::Each(0xFF));
        EXPECT_THAT(std::span(cells).subspan(128, 32), testing::Each(0xFF));
        borders.insert(border);
    }
    EXPECT_GE(borders.size(), 16U);
    supply = {};
    EXPECT_EQ(storage->write(60, data.data(), 100), 100U);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), cells.begin() + 60));
}

TEST_F(Eeprom, AWriteCycleThatDoesNotEndFailsTheWriteOnce) {
    eeprom.writeCycle = 1s;
    cc::Bytes data(200);
    EXPECT_EQ(storage->write(0, data.data(), 200), 0U);
    EXPECT_THAT(log.takeLines(), testing::ElementsAre("EepromInf::writeEepromData(): Page write timeout"));
    EXPECT_EQ(storage->read(0, data.data(), 1), 0U);
}

TEST_F(Eeprom, AStuckBusRaisesAndLeavesTheBusMutexFree) {
    controller0.bus().holdSclLow(true);
    std::uint8_t byte = 0;
    EXPECT_THROW(static_cast<void>(storage->read(0, &byte, 1)), std::runtime_error);
    EXPECT_THROW(static_cast<void>(storage->write(0, &byte, 1)), std::runtime_error);

    controller0.bus().holdSclLow(false);
    const test::Thread other([&] { EXPECT_EQ(storage->read(0, &byte, 1), 1U); });
}

// A new table replaces all but the identity: it must never be found over the old contents.
TEST_F(Eeprom, APowerCutInANewTableLeavesTheOldOneOrTheNewOneWithTheIdentityAlone) {
    ASSERT_EQ(storage->createPartitions({1000, 12}).size(), 2U);
    ASSERT_TRUE(append(partition(0), blockImage("tbdm", bytesOf("identity"))));
    ASSERT_TRUE(append(partition(1), blockImage("json", bytesOf(std::string(300, 'x')))));
    const std::string old = contentsAfterRestart();
    const cc::Bytes before = cells;
    bool cut = true;
    for (std::uint64_t write = 1; cut; ++write) {
        cells = before;
        supply = {.cutAt = write};
        storage = makeControllerEeprom();
        try {
            cut = storage->createPartitions({1300, 12}).empty();
        } catch (const sim::PowerCut&) {
            cut = true;
        }
        supply = {};
        EXPECT_THAT(contentsAfterRestart(), testing::AnyOf(old, "[tbdm:identity ][]")) << write;
    }
}

TEST_F(Eeprom, KeepsAllContentsThroughEveryChangeOfTheTable) {
    ASSERT_EQ(storage->createPartitions({1000, 12}).size(), 2U);
    const std::string large(700, 'x');
    ASSERT_TRUE(append(partition(0), blockImage("tbdm", bytesOf("identity"))));
    ASSERT_TRUE(append(partition(0), blockImage("file", bytesOf(large))));
    ASSERT_TRUE(append(partition(1), blockImage("json", bytesOf("odd"))));
    partition(1).appendReverseBlock("tbdm", bytesOf("main"));
    partition(1).appendReverseBlock("tbdm", bytesOf("backup"));
    const std::string plain = "[tbdm:identity file:" + large + " ][json:odd <main <backup ]";

    ASSERT_TRUE(storage->resizePartition(0, 3001));
    EXPECT_EQ(contentsAfterRestart(), plain);
    ASSERT_TRUE(storage->addPartition(2, 90));
    EXPECT_EQ(contentsAfterRestart(), plain + "[]");

    for (int number = 0; number < 7; ++number) {
        ASSERT_TRUE(append(partition(2), blockImage(cc::format("j%03d", number), bytesOf("12345678"))));
    }
    const std::string wrapped = "[j005:12345678 j006:12345678 j003:12345678 j004:12345678 ]";
    EXPECT_EQ(contentsAfterRestart(), plain + wrapped);
    ASSERT_TRUE(storage->resizePartition(0, 744));
    EXPECT_EQ(contentsAfterRestart(), plain + wrapped);
    ASSERT_TRUE(storage->resizePartition(2, 200));
    EXPECT_EQ(contentsAfterRestart(), plain + "[j003:12345678 j004:12345678 j005:12345678 j006:12345678 ]");

    const cc::Bytes before = cells;
    EXPECT_FALSE(storage->resizePartition(0, 743));
    EXPECT_THAT(log.takeLines(), testing::ElementsAre("resizePartition: new size of partition is too small to fit all "
                                                      "existing blocks (new size = 743, required = 744)"));
    EXPECT_EQ(cells, before);

    ASSERT_TRUE(storage->removePartition(2));
    EXPECT_EQ(contentsAfterRestart(), plain);
    EXPECT_EQ(partition(1).size(), 16384U - 12 - 744);
}

}  // namespace
}  // namespace cal
