#include <gtest/gtest.h>

#include "ds/storagehandler/fpi.h"

namespace {

using namespace ds::storagehandler;

// The properties of an identifier are rows of one table; these are the rules that its rows must keep to each other.
TEST(Fpi, EveryIdentifierKeepsTheRulesBetweenItsProperties) {
    for (unsigned value = 0; value <= 0xFFFF; ++value) {
        const auto id = static_cast<Fpi>(value);
        EXPECT_FALSE(isErasableFromFlash(id) && isErasableFromEeprom(id)) << id;
        EXPECT_TRUE(writableNamedFilesFolder(id) == nullptr || isErasableFromFlash(id)) << id;
        EXPECT_TRUE(!isEepromFile(id) || (partitionOf(id).has_value() && isErasableFromEeprom(id))) << id;
    }
}

}  // namespace
