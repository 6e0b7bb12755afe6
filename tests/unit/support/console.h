// Collects what the boot loader core prints.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tovra/log.h"

namespace test {

template <typename Action>
std::string consoleOf(Action action) {
    if (print_mtx == nullptr) {
        EXPECT_EQ(mutexCreate(&print_mtx, "print_mtx"), OsResult::Ok);
    }
    testing::internal::CaptureStdout();
    try {
        action();
    } catch (...) {
        // The next capture would abort the program.
        testing::internal::GetCapturedStdout();
        throw;
    }
    return testing::internal::GetCapturedStdout();
}

}  // namespace test
