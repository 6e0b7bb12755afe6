// Every unit test runs as "Main Task" of the native kernel.
#include <gmock/gmock.h>

#include "cal/kernel/kernel_start.h"

// Boost's lock-free containers read nodes that another thread may be reusing, and throw such a read away by its tag.
extern "C" const char* __tsan_default_suppressions() {
    return "race:boost::lockfree::\n";
}

int main(int argc, char** argv) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing::InitGoogleMock(&argc, argv);
    cal::startKernel();
    return RUN_ALL_TESTS();
}
