#include "tovra/version_metadata.h"

#include <cinttypes>
#include <cstdio>

#include "tests/support/thread.h"
#include "tests/target/support/target_test.h"
#include "tovra/board_identity.h"

TARGET_TEST(PrintsTheMapThatAThreadWithTheNetworkingThreadsStackLoads) {
    constexpr std::size_t kStackBytes = 16 * 1024;
    tovra::readBoardIdentity();
    tovra::OrderNumberMap map;
    test::Thread([&map] { tovra::loadMetaData(map); }, 3, "metadata", kStackBytes).join();
    for (const auto& [code, info] : map) {
        std::printf("entry %" PRIu32 " = %s\n", code, info.value.c_str());
    }
}
