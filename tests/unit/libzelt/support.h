// What the tests of the security library share.
#pragma once

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "libzelt/core/error.h"
#include "libzelt/core/file.h"
#include "libzelt/crypto/secret.h"

// The statement raises a zelt::error whose text contains `text`.
#define EXPECT_RAISES(statement, text) \
    EXPECT_THAT([&] { static_cast<void>(statement); }, testing::ThrowsMessage<zelt::error>(testing::HasSubstr(text)))

namespace test {

inline const std::filesystem::path kFixtures = FIXTURES;

// A file that make_fixtures.py wrote.
inline cc::Bytes fixture(const std::filesystem::path& name) {
    std::ifstream file(kFixtures / name, std::ios::binary);
    EXPECT_TRUE(file.is_open()) << name;
    return {std::istreambuf_iterator<char>(file), {}};
}

inline zelt::secret_key fixtureKey(const char* name) {
    zelt::secret_key key;
    cc::ByteReader(fixture(name)).copyTo(key);
    return key;
}

// Collects the library's log, down to the details.
struct ZeltLog {
    ZeltLog() {
        zelt_log_threshold = zelt::log_detail;
        zelt_log_context = text;
        zelt_log_callback = [](std::shared_ptr<void> context, std::uint8_t, const char* line) {
            static_cast<std::string*>(context.get())->append(line).push_back('\n');
        };
    }

    std::shared_ptr<std::string> text = std::make_shared<std::string>();
};

}  // namespace test
