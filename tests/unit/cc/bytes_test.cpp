/*
 * Checks the byte writer and reader in both byte orders, their behaviour once an access does not
 * fit, and the checksums against known values for the digits 1 to 9. Writer and reader work on the
 * caller's buffer and keep a failure state that later calls respect.
 */
#include "cc/bytes.h"

#include <gmock/gmock.h>

#include "cc/crc.h"

namespace {

using testing::ElementsAre;

TEST(Bytes, WritesAndReadsBothByteOrders) {
    cc::Bytes bytes(7);
    cc::ByteWriter writer(bytes);
    writer.le<std::uint16_t>(0x0102).be<std::int32_t>(-2).u8(9);
    EXPECT_THAT(bytes, ElementsAre(0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFE, 9));

    cc::ByteReader reader(bytes);
    // Reads across the order used for writing: 02 01 taken big-endian is 0x0201, and FF FF FF FE
    // taken little-endian is 0xFEFFFFFF.
    EXPECT_EQ(reader.be<std::uint16_t>(), 0x0201);
    EXPECT_EQ(reader.le<std::uint32_t>(), 0xFEFFFFFF);
    EXPECT_TRUE(writer.ok() && reader.ok());
}

TEST(Bytes, AnAccessThatDoesNotFitFailsForGood) {
    cc::Bytes bytes{1, 2, 3};
    cc::ByteReader reader(bytes);
    EXPECT_EQ(reader.le<std::uint32_t>(), 0U);
    // Going back to the start does not clear the failure, so the next read gives 0 and not the 1
    // stored there.
    reader.seek(0);
    EXPECT_EQ(reader.u8(), 0);
    EXPECT_FALSE(reader.ok());

    // After the 7, two bytes are left. The fill of three therefore writes nothing, and the 8,
    // which would fit, is refused as well.
    EXPECT_FALSE(cc::ByteWriter(bytes).u8(7).fill(3, 0).u8(8).ok());
    EXPECT_THAT(bytes, ElementsAre(7, 2, 3));
}

TEST(Crc, GivesTheCataloguesCheckValues) {
    const cc::ByteView digits = cc::asBytes("123456789");
    EXPECT_EQ(crc32("123456789", 9), 0xCBF43926);
    EXPECT_EQ(crc32(nullptr, 0), 0U);
    // Splitting the input after four digits must not change the result, since the state carries
    // over between updates.
    EXPECT_EQ(cc::Crc32().update(digits.first(4)).update(digits.subspan(4)).value(), 0xCBF43926);
    EXPECT_EQ(cc::Crc16CcittFalse::of(digits), 0x29B1);
    EXPECT_EQ(cc::Crc16Kermit::of(digits), 0x2189);
}

}  // namespace
