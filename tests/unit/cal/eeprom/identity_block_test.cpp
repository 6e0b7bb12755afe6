#include "cal/eeprom/identity_block.h"

#include <gtest/gtest.h>

#include "tests/support/eeprom_blocks.h"
#include "tests/unit/cal/eeprom/memory_eeprom.h"

namespace cal {
namespace {

using namespace std::string_view_literals;

constexpr std::uint32_t kWanted = 0x11223344;
constexpr std::uint32_t kOther = 5;

cc::Bytes entry(std::uint32_t id, std::uint8_t type, std::string_view valueAndPadding, std::uint16_t length = 0) {
    cc::Bytes head(8);
    cc::ByteWriter(head).le(id).u8(type).u8(0).le(length);
    return head + bytesOf(valueAndPadding);
}

cc::Bytes identity(const cc::Bytes& entries) {
    return blockImage("tbdm", entries);
}

// What the lookup prints, followed by what it finds.
std::string lookUp(const cc::Bytes& blocks, std::uint32_t length) {
    auto storage = std::make_unique<MemoryEeprom>();
    EXPECT_NE(
        storage->createPartitions({200, 12})[0]->write(0, blocks.data(), static_cast<std::uint32_t>(blocks.size())),
        0U);
    storage->initPartitions(false);
    CalEepromSetStorage(std::move(storage));
    std::string value(length, '?');
    testing::internal::CaptureStdout();
    const bool found = CalEepromGetValueById(kWanted, value.data(), length) == 1;
    CalEepromSetStorage(nullptr);
    EXPECT_TRUE(found || value == std::string(length, '?'));
    return testing::internal::GetCapturedStdout() + (found ? value : "none");
}

TEST(IdentityBlock, StepsOverEntriesOfEveryKindOfSize) {
    const cc::Bytes others = entry(kOther, 6, "1.") + entry(kOther, 16, "ab\0."sv) + entry(kOther, 21, "abc.", 3) +
                             entry(kOther, 99, "abcd", 4) + entry(kOther, 11, "12345678", 2);
    EXPECT_EQ(lookUp(identity(others + entry(kWanted, 3, "ok")), 2), "ok");
    EXPECT_EQ(lookUp(identity(others), 2), "none");
}

TEST(IdentityBlock, GoesOnToTheNextBlockAfterAFault) {
    const cc::Bytes wrong = entry(kWanted, 3, "no");
    const cc::Bytes good = record("tbdm", 0xFFFFFFFF, 10) + entry(kWanted, 3, "ok");
    EXPECT_EQ(lookUp(blockImage("file", wrong) + good, 2), "ok");
    EXPECT_EQ(lookUp(record("tbdm", 1, 10) + wrong + good, 2), "CAL: Eeprom header CRC32 missmatch\nok");
    EXPECT_EQ(lookUp(identity(entry(kWanted, 0, "") + wrong) + good, 2), "CAL ERROR: Data type not valid.\nok");
    EXPECT_EQ(lookUp(identity(entry(kWanted, 16, "no\0"sv)) + good, 2), "CAL ERROR: Null-terminator not found.\nok");
}

TEST(IdentityBlock, NeverReadsBeyondTheDataOfABlock) {
    EXPECT_EQ(lookUp(record("tbdm", 0xFFFFFFFF, 0xFFFFFFF4), 1), "CAL: Eeprom Length missmatch\nnone");
    EXPECT_EQ(lookUp(identity(entry(kWanted, 3, "ok")), 3), "none");
    EXPECT_EQ(lookUp(identity(entry(kWanted, 16, "\0"sv)), 0), "none");
    EXPECT_EQ(lookUp(identity(entry(kWanted, 21, "ok", 3)), 2), "none");
    EXPECT_EQ(lookUp(identity(entry(kOther, 16, "endless")), 2), "none");
    EXPECT_EQ(lookUp(identity(bytesOf("\x44\x33\x22\x11\x03")), 1), "none");

    std::uint8_t value = 0;
    EXPECT_EQ(CalEepromGetValueById(kWanted, &value, 1), 0);
}

}  // namespace
}  // namespace cal
