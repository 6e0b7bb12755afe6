/*
 * Checks how floating-point numbers become text. The first test pins the layout for chosen values.
 * The second compares the digits alone with those of an external Python script, for doubles and
 * singles given as bit patterns, so that no parsing of decimals can blur the input.
 */
#include "datamodel/number_text.h"

#include <gmock/gmock.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <sstream>

#include "datamodel/shortest_digits.h"

namespace dataModel {
namespace {

TEST(NumberText, WritesThePlainAndTheScientificLayout) {
    using Limits = std::numeric_limits<double>;
    // The plain layout reaches from 1e-12 to 1e12, and one power of ten beyond either end switches
    // to the scientific one. Zero keeps its sign, NaN loses it.
    const std::pair<double, const char*> cases[] = {
        {0.1, "0.1"},
        {1.0, "1.0"},
        {-2.5, "-2.5"},
        {100.0, "100.0"},
        {1e12, "1000000000000.0"},
        {1e-12, "0.000000000001"},
        {1e-13, "1e-13"},
        {1.5e-13, "1.5e-13"},
        {1e13, "1e13"},
        {2.5e100, "2.5e100"},
        {Limits::max(), "1.7976931348623157e308"},
        {Limits::denorm_min(), "5e-324"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {Limits::infinity(), "inf"},
        {-Limits::infinity(), "-inf"},
        {-Limits::quiet_NaN(), "nan"},
        {123.45, "123.45"},
        {0.001, "0.001"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(numberToString(value), text);
    }
    // Singles need their own digits: widened to double, 0.1F would print as 0.10000000149011612.
    EXPECT_EQ(numberToString(0.1F), "0.1");
    EXPECT_EQ(numberToString(std::numeric_limits<float>::max()), "3.4028235e38");
    EXPECT_EQ(numberToString(std::numeric_limits<float>::denorm_min()), "1e-45");
}

// Doubles are judged by Python's repr, singles by a search in exact arithmetic; both over their hard cases too.
TEST(NumberText, GivesTheShortestDigitsThatReadBackAndOfThoseTheNearest) {
    const std::string command = "/usr/bin/python3 " SHORTEST_REFERENCE " 20261230 200000";
    // A stream from popen has to be closed with pclose, which also waits for the script to end.
    const std::unique_ptr<FILE, int (*)(FILE*)> reference(popen(command.c_str(), "r"), pclose);
    ASSERT_NE(reference, nullptr);
    // A record has to fit into 127 characters, or fgets would split it into two.
    std::array<char, 128> line{};
    int checked = 0;
    int wrong = 0;
    while (std::fgets(line.data(), line.size(), reference.get()) != nullptr) {
        std::istringstream fields(line.data());
        char kind = 0;
        std::uint64_t bits = 0;
        Decimal expected;
        fields >> kind >> std::hex >> bits >> expected.digits >> std::dec >> expected.exponent;
        const Decimal got = kind == 'd' ? shortestDigits(std::bit_cast<double>(bits))
                                        : shortestDigits(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
        ++checked;
        if (got.digits != expected.digits || got.exponent != expected.exponent) {
            EXPECT_LT(++wrong, 5) << kind << ' ' << std::hex << bits << ": " << got.digits << 'e' << std::dec
                                  << got.exponent << ", not " << expected.digits << 'e' << expected.exponent;
        }
    }
    EXPECT_EQ(wrong, 0);
    // popen succeeds as soon as the shell starts, even if the script then fails. Without this
    // count, a run with no output would pass.
    EXPECT_GT(checked, 250'000);
}

}  // namespace
}  // namespace dataModel
