#include "tovra/design_id.h"

#include <gtest/gtest.h>

#include "sim/devices/design_id.h"
#include "sim/native/native_machine.h"

namespace {

TEST(DesignId, IsDescribedByItsLayout) {
    for (const auto& [identity, line] : {std::pair{0x5402U, "Design ID(1): 171,1700000000,3,4"},
                                         {0x5403, "Design ID(2): 000000AB,1700000000 '2023-11-14 22:13:20'"},
                                         {0x5401, "Design ID(1): 0,0,0,0"},
                                         {0x15402, "Design ID(0):"}}) {
        sim::NativeMachine machine;
        const sim::DesignId block(machine, {identity, 0xAB, 1'700'000'000, 3, 4});
        EXPECT_EQ(tovra::describeDesign(), line);
    }
}

}  // namespace
