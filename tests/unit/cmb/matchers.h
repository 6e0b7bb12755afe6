// Shorthands of the middleware's tests.
#pragma once

#include <string>

#include <gmock/gmock.h>

namespace test {

template <typename Error>
auto throwsText(const std::string& part) {
    return testing::ThrowsMessage<Error>(testing::HasSubstr(part));
}

inline auto hasLine(const std::string& part) {
    return testing::Contains(testing::HasSubstr(part));
}

}  // namespace test
