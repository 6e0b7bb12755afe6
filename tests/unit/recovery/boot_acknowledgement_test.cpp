#include <gtest/gtest.h>

#include "recovery/boot_up_indication.h"

namespace {

TEST(BootAcknowledgement, NeedsEveryFieldThatIsExaminedAndAllOfItsBytes) {
    const cc::Bytes genuine{0x01, 0x00, 0x5E, 0x01, 0x01, 0x19, 2,  0, 0,   0,   0,   1,   0x08, 0x00, 0x45, 0,   0,
                            36,   0,    0,    0,    0,    1,    17, 0, 0,   169, 254, 255, 1,    239,  1,    1,   25,
                            0x75, 0xF9, 0x75, 0xF9, 0,    16,   0,  0, 'B', 'O', 'O', 'T', 'A',  'C',  'K',  '!', '?'};
    EXPECT_TRUE(tovra::isBootAcknowledgement(genuine));
    for (std::size_t size = 0; size < 50; ++size) {
        EXPECT_FALSE(tovra::isBootAcknowledgement(cc::Bytes(genuine.begin(), genuine.begin() + size))) << size;
    }
    for (const auto& [offset, value] : {std::pair{0, 0x02},
                                        {5, 0x18},
                                        {13, 0x06},
                                        {23, 6},
                                        {30, 223},
                                        {30, 240},
                                        {30, 224},
                                        {31, 129},
                                        {35, 0},
                                        {37, 0},
                                        {39, 15},
                                        {49, '?'}}) {
        cc::Bytes changed = genuine;
        changed[offset] = static_cast<std::uint8_t>(value);
        EXPECT_FALSE(tovra::isBootAcknowledgement(changed)) << offset;
    }
}

}  // namespace
