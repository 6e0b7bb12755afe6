/*
 * Checks which order numbers loadMetaData puts in a map, from the built-in manifest and from JSON
 * blocks in the EEPROM. The EEPROM cases build blocks as bytes, store them in the second partition
 * and compare the text of eepromEntries. That helper removes the built-in entries first, so a case
 * lists just what its blocks add.
 */
#include "tovra/version_metadata.h"

#include <gmock/gmock.h>

#include "cal/eeprom/eeprom_storage.h"
#include "tests/support/eeprom_blocks.h"
#include "tests/unit/support/i2c_board.h"
#include "tovra/build_info.h"

namespace tovra {
namespace {

using cal::operator+;

cc::Bytes manifest(const std::string& entries) {
    return cal::bytesOf(R"([[["Manifest","Static",[)" + entries + "]]]]");
}

struct VersionMetadata : testing::Test, test::I2cBoard {
    static void store(const cc::Bytes& blocks) {
        const auto storage = cal::makeControllerEeprom();
        ASSERT_TRUE(append(*storage->createPartitions({100, 12})[1], blocks));
    }

    // Without the built-in entries, which must all be there.
    static std::string eepromEntries() {
        OrderNumberMap map;
        loadMetaData(map);
        // Must come before the erase: afterwards map[] would insert an empty entry, which would
        // show in the text.
        EXPECT_EQ(map[430000051].value, kSourceRevision);
        EXPECT_EQ(std::erase_if(map, [](const auto& entry) { return entry.first / 1000000 == 430; }), 6U);
        std::string text;
        for (const auto& [code, info] : map) {
            text += std::to_string(code) + '=' + info.value + ' ';
        }
        return text;
    }
};

TEST_F(VersionMetadata, AnErasedEepromGivesTheBuiltInEntries) {
    OrderNumberMap map;
    loadMetaData(map);
    EXPECT_EQ(map.size(), 6U);
    EXPECT_THAT(map[430000002], testing::FieldsAre("Firmware Version", "5.6.6", testing::ElementsAre(kAboutGroup)));
    // lc 3, lp 0, pb 2, a dictionary of 8 MiB, 302 bytes of text.
    EXPECT_THAT(kBuiltInManifest.first(13), testing::ElementsAre(0x5D, 0, 0, 0x80, 0, 0x2E, 1, 0, 0, 0, 0, 0, 0));
}

TEST_F(VersionMetadata, CodesGetTheControllerSlotAndTheFirstEntryWinsAndOnlyThoseOf32BitsCount) {
    // Digits two to four become 101: 799901005 gives 710101005, and 45 gives 4101, but 0 stays.
    // 4294967302 is 2^32 + 6 and must not wrap to 6. The '[' behind the zero byte must not spoil
    // the block.
    const cc::Bytes first =
        manifest(R"(["a",799901005],["b",45],["c",0],["d",4294967295],["far",4294967302],["less",-2])") +
        cc::Bytes{0, '['};
    // "late" also becomes 710101005, which "a" already holds.
    const cc::Bytes second = manifest(R"(["late",700001005],["e",7])");
    store(cal::blockImage("json", first) + cal::record("any!", 0xFFFFFFFF, static_cast<std::uint32_t>(second.size())) +
          second);
    EXPECT_EQ(eepromEntries(), "0=c 4101=b 7101=e 710101005=a 4101967295=d ");
}

TEST_F(VersionMetadata, ABadBlockAddsNothingAndDoesNotStopTheNext) {
    const cc::Bytes whole = manifest(R"(["a",1],["b",2])");
    const cc::Bytes good = cal::blockImage("json", manifest(R"(["good",5])"));
    // Cut by 7 bytes, the first block still has "a" complete, yet nothing of it may be added.
    for (const cc::Bytes& bad :
         {cal::blockImage("json", {whole.begin(), whole.end() - 7}), cal::blockImage("json", manifest("")),
          cal::blockImage("json", {}), cal::record("json", 1, static_cast<std::uint32_t>(whole.size())) + whole}) {
        store(bad + good);
        EXPECT_EQ(eepromEntries(), "5101=good ");
    }
    // No data follows the claimed length, and adding just 16 to it wraps to 0 in 32 bits.
    store(good + cal::record("json", 0xFFFFFFFF, 0xFFFFFFF0));
    EXPECT_EQ(eepromEntries(), "5101=good ");
}

}  // namespace
}  // namespace tovra
