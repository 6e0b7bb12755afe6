#include "tovra/log.h"

#include <gtest/gtest.h>

#include "tests/unit/support/console.h"

namespace {

TEST(Log, NestedExceptionsAreLoggedOutermostFirstAndAsTheyStand) {
    const std::string console = test::consoleOf([] {
        try {
            try {
                try {
                    throw 7;
                } catch (...) {
                    std::throw_with_nested(std::logic_error("inner"));
                }
            } catch (...) {
                std::throw_with_nested(std::runtime_error("100%s"));
            }
        } catch (const std::exception& error) {
            logException(error);
        }
    });
    EXPECT_EQ(console,
              "TOVRA - call stack: std::_Nested_exception<std::runtime_error>, what: '100%s'\r\n"
              "TOVRA - call stack: std::_Nested_exception<std::logic_error>, what: 'inner'\r\n"
              "TOVRA - call stack: std::_Nested_exception<std::logic_error>, what: 'non std::exception'\r\n");
}

TEST(Log, PrintsNothingBeforeItsMutexExistsAndCutsALongLine) {
    mutexDelete(std::exchange(print_mtx, nullptr));
    EXPECT_EQ(print_syncro("dropped"), 0);
    EXPECT_EQ(test::consoleOf([] { logWithPrefix("> ", "%s", std::string(2000, 'x').c_str()); }),
              "> " + std::string(1023, 'x') + "\r\n");
}

}  // namespace
