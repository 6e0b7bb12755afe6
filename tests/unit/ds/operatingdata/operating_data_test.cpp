#include <gtest/gtest.h>

#include "cc/text.h"
#include "cmb/serialize/archive_bin.h"
#include "ds/operatingdata/operation_handler.h"
#include "tests/support/eeprom_blocks.h"
#include "tests/support/test_log.h"
#include "tests/unit/cal/eeprom/memory_eeprom.h"

namespace ds::operatingdata {
namespace {

using Operation = NVMOperation::Operation;
using Lines = std::vector<std::string>;

constexpr std::uint8_t kBool = 1;
constexpr std::uint8_t kInt = 3;
constexpr std::uint8_t kString = 16;

ValueElem integer(std::uint32_t id, std::uint8_t value = 0) {
    return {.id = id, .type = kInt, .value = {value, 0}};
}

class OperatingData : public testing::Test {
protected:
    OperatingData() {
        storage.createPartitions({8192, 8180});
        restart();
    }

    void restart() { file.emplace(log.syslog().getLogger("data"), storage); }
    cal::IPartition& partition() { return *storage.partitions().at(1); }
    cal::IReverseBlock& block(unsigned index) { return *partition().reverseBlocks().at(index); }
    void damage(unsigned index) { storage.image.at(partition().start() + block(index).endOffset() - 13) ^= 1; }

    // "id=value" for a success, and "code: message" for a failure.
    Lines run(Operation operation, std::vector<ValueElem> elements = {}) {
        NVMOperation request;
        request.operation = operation;
        request.elements = std::move(elements);
        const auto response = OperationHandler::handle(request, *file);
        Lines lines;
        for (const auto& [code, message, element] : response->results) {
            lines.push_back(code == NVMOperationResult::ErrorCode::Ok
                                ? cc::concat(element.id, '=', element.toString())
                                : cc::concat(static_cast<unsigned>(code), ": ", message));
        }
        return lines;
    }

    test::Log log{cc::syslog::kLevelWarning};
    cal::MemoryEeprom storage;
    std::optional<OperatingDataEepromInterface> file;
};

TEST_F(OperatingData, KeepsVariablesInBothCopiesNewestFirst) {
    const ValueElem first{.id = 0x01020304, .type = kBool, .qualifier = 7, .length = 9, .value = {1, 0}};
    run(Operation::Create, {first, integer(2, 20), integer(3, 30)});
    EXPECT_EQ(run(Operation::Update, {integer(9), integer(2, 21)}), (Lines{"2: Counter 9 not found!", "2=21"}));
    EXPECT_EQ(run(Operation::Remove, {integer(3), integer(3)}), (Lines{"3=0", "2: Counter 3 not found!"}));

    restart();
    EXPECT_EQ(log.takeLines(), Lines{});
    EXPECT_EQ(cc::toHex(block(0).data()),
              "0200000003ff01001500"
              "04030201010709000100");
    EXPECT_EQ(block(1).data(), block(0).data());
    EXPECT_EQ(run(Operation::ReadAll), (Lines{"2=21", "16909060=1"}));
    EXPECT_EQ(run(Operation::Read, {integer(first.id), integer(4)}), (Lines{"16909060=1", "2: Counter 4 not found!"}));
}

TEST_F(OperatingData, TakesAnEmptiedFileForSound) {
    run(Operation::Create, {integer(1)});
    run(Operation::Remove, {integer(1)});
    restart();
    EXPECT_FALSE(file->crcMismatch());
    EXPECT_EQ(run(Operation::ReadAll), Lines{"2: No variables in operating data file!"});
    for (const Operation operation : {Operation::Read, Operation::Update}) {
        EXPECT_EQ(run(operation, {integer(1)}), Lines{"2: No variables in operating data file. Variable 1 not found!"});
    }
}

TEST_F(OperatingData, RefusesBadElementsWithoutWriting) {
    run(Operation::Create, {integer(1)});
    storage.writeFails = [] { return ADD_FAILURE(), true; };
    EXPECT_EQ(
        run(Operation::Create, {{.id = 1},
                                {.id = 2, .type = kBool, .value = {1}},
                                {.id = 2, .type = kString},
                                {.id = 2, .type = 12, .value = {0, 0, 0, 0}}}),
        (Lines{"1: Id 1 already exists in operating data file", "8: data size does not match size specified by format!",
               "4: String not supported for operating data!", "4: Invalid datatype!"}));
    EXPECT_EQ(run(Operation::Update, {{.id = 1, .value = {1, 2, 3, 4}}}),
              Lines{"4: Changing datatype for operating data not supported yet"});
}

TEST_F(OperatingData, NeedsRoomForBothCopiesBesideAFileWrittenMeanwhile) {
    // Behind the partition object's back, leaving room for one variable and half of another.
    const cc::Bytes image = cal::blockImage("json", cc::Bytes(partition().freeSpace() - 24 - 39, 0xFF));
    std::ranges::copy(image, storage.image.begin() + partition().start());
    EXPECT_EQ(run(Operation::Create, {integer(1), integer(2)}), (Lines{"1=0", "7: Not enough space!"}));
    EXPECT_EQ(block(1).data(), block(0).data());
}

TEST_F(OperatingData, RestoresEitherCopyFromTheOther) {
    run(Operation::Create, {integer(1, 10), integer(2, 20)});
    const cc::Bytes sound = storage.image;
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[&] { damage(0); }, "Restoring operating data main file from backup file!"},
        {[&] { damage(1); }, "Restoring operating data backup file from main file!"},
        {[&] { storage.image.at(partition().start() + block(1).endOffset() - 12) = 'x'; },
         "Creating new operating data backup file from main file!"},
    };
    for (const auto& [harm, line] : cases) {
        harm();
        restart();
        EXPECT_FALSE(file->crcMismatch());
        EXPECT_EQ(log.takeLines().at(1), line);
        EXPECT_TRUE(storage.image == sound) << line;
    }
}

TEST_F(OperatingData, LeavesAFileBeyondRepairUntilAskedToRecreateIt) {
    run(Operation::Create, {integer(1)});
    damage(0);
    damage(1);
    const cc::Bytes damaged = storage.image;
    restart();
    EXPECT_TRUE(file->crcMismatch());
    EXPECT_TRUE(storage.image == damaged);

    file->recreate();
    EXPECT_FALSE(file->crcMismatch());
    EXPECT_EQ(cal::contentsOf(storage), "[][< < ]");
}

TEST_F(OperatingData, ReportsAFailedWriteOfEitherCopy) {
    run(Operation::Create, {integer(1, 10)});
    storage.writeFails = [] { return true; };
    EXPECT_EQ(run(Operation::Remove, {integer(1)}), Lines{"7: Could not write operating data main file!"});
    storage.writeFails = [writes = 0]() mutable { return ++writes == 2; };
    EXPECT_EQ(run(Operation::Update, {integer(1, 11), integer(2)}),
              (Lines{"7: Could not write operating data backup file!", "2: Counter 2 not found!"}));
}

TEST_F(OperatingData, DoesNotSpreadDamageToTheBackup) {
    run(Operation::Create, {integer(1, 10), integer(2, 20)});
    damage(0);
    EXPECT_EQ(run(Operation::Update, {integer(2, 21)}), Lines{"7: CRC error in operating data main file!"});
    restart();
    EXPECT_EQ(run(Operation::ReadAll), (Lines{"2=20", "1=10"}));
}

TEST_F(OperatingData, StopsAtARecordThatIsCutShort) {
    for (const std::size_t size : {13, 19}) {
        cc::Bytes records = cal::operator+(encodeRecord(integer(1)), encodeRecord(integer(2)));
        records.resize(size);
        ASSERT_TRUE(block(0).update(records));
        EXPECT_EQ(run(Operation::ReadAll), Lines{"7: Truncated record in operating data file!"});
    }
}

TEST_F(OperatingData, RefusesAnEepromThatCannotHoldTheFile) {
    partition().appendReverseBlock("tbdm", {});
    EXPECT_THROW(restart(), std::runtime_error);
    storage.createPartitions({16372 - 35, 35});
    EXPECT_THROW(restart(), NVMError);
    EXPECT_EQ(cal::contentsOf(storage), "[][]");
    storage.image.at(2) = 1;
    EXPECT_THROW(restart(), NVMError);
    storage.image.at(0) = 0xFF;
    EXPECT_THROW(restart(), NVMError);
}

TEST_F(OperatingData, RunsNoOperationThatCameOverARoute) {
    const auto sent = NVMOperation::make(0x77, std::vector{integer(5, 9)});
    sent->operation = Operation::Create;
    cmb::ByteRing wire = cmb::makeByteRing(256);
    cmb::serialize::OutputArchiveBin out(wire);
    out << *sent;
    EXPECT_EQ(cc::toHex(cc::Bytes(wire.begin(), wire.end())), "007700000001000000020000000900030100ff05000000");

    NVMOperation received;
    cmb::serialize::InputArchiveBin(wire) >> received;
    EXPECT_EQ(received.elements, sent->elements);
    EXPECT_EQ(run(received.operation, received.elements), Lines{"4: Operation not supported"});
}

TEST(ValueElem, PrintsItsValueByType) {
    const struct {
        std::uint8_t type;
        cc::Bytes value;
        const char* text;
    } cases[] = {
        {1, {2, 0}, "1"},
        {2, {0x80, 0}, "-128"},
        {3, {0xFF, 0xFF}, "-1"},
        {4, {0xFF, 0xFF}, ""},
        {6, {0xFF, 0xFF}, "255"},
        {7, {0xFF, 0xFF}, "65535"},
        {9, cc::Bytes(8, 0xFF), "18446744073709551615"},
        {10, {0xDB, 0x0F, 0x49, 0x40}, "3.14159"},
        {11, {0, 0, 0, 0, 0, 0, 0xF8, 0xBF}, "-1.5"},
        {12, {0xE9, 0x03, 0, 0}, "1s1ms"},
        {16, {9, 'a', 'b', 'c'}, "ab"},
        {16, {9, 'a'}, ""},
        {21, {0x0A, 0xFF, 1}, "0AFF"},
        {22, {1, 2}, ""},
    };
    for (const auto& [type, value, text] : cases) {
        EXPECT_EQ((ValueElem{.type = type, .length = 2, .value = value}).toString(), text) << int{type};
    }
}

}  // namespace
}  // namespace ds::operatingdata
