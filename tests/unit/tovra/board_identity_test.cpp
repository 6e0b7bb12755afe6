/*
 * Reads the board's identity from a simulated EEPROM and compares the whole console output, so an
 * extra or missing line fails too. Each test starts with the erased EEPROM of I2cBoard.
 */
#include "tovra/board_identity.h"

#include <gmock/gmock.h>

#include "cal/eeprom/eeprom_storage.h"
#include "tests/support/eeprom_blocks.h"
#include "tests/unit/support/i2c_board.h"

namespace tovra {
namespace {

constexpr const char* kInvalid = "CAL: ERROR - Invalid eeprom content. Please update your eeprom content.\n";

struct BoardIdentityTest : testing::Test, test::I2cBoard {
    static std::string console() {
        testing::internal::CaptureStdout();
        readBoardIdentity();
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(BoardIdentityTest, AnErasedOrUnreachableEepromIsReportedAndGivesNoValues) {
    EXPECT_EQ(console(), kInvalid);
    controller0.bus().holdSclLow(true);
    EXPECT_EQ(console(), kInvalid);
    EXPECT_EQ(boardIdentity().starPortsAvailable, 0);
}

TEST_F(BoardIdentityTest, MissingValuesAreNamedAndAMacOfAnotherTypeIsTerminated) {
    // The length is given because the text contains zero bytes: 8 and then 18 characters make 26.
    // The literal is split since "\x00" would otherwise take the digits after it into its escape.
    // The X stands where a terminator could be, and must not be printed.
    const std::string macAsAny(
        "\xab\x45\x5f\x53\x15\x00\x12\x00"
        "02:00:00:00:00:01X",
        26);
    const auto eepromStorage = cal::makeControllerEeprom();
    ASSERT_TRUE(
        append(*eepromStorage->createPartitions({100, 12})[0], cal::blockImage("tbdm", cal::bytesOf(macAsAny))));

    EXPECT_EQ(console(),
              "CAL: ERROR - StarPortsAvailable not found on eeprom. Setting StarPortsAvailable to 16.\n"
              "CAL: ERROR - HsBusDownLinkSpeed not found on eeprom. Please update your eeprom.\n"
              "CAL: Mac0 = 02:00:00:00:00:01\n"
              "CAL: ERROR - NodeUID not found on eeprom. Please update your eeprom.\n");
    // The default for a missing value, unlike the 0 after an unreadable EEPROM.
    EXPECT_EQ(boardIdentity().starPortsAvailable, 16);
}

}  // namespace
}  // namespace tovra
