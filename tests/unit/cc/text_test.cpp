/*
 * Compares the project's text stream and number reader with the standard library, and checks the
 * display of untrusted text against results written by hand. For most stream cases the same values
 * go into a standard stream and into TextStream, and the two texts and states must agree, so few
 * expected strings are needed. The peer text cases cover escaping, the cut to a length and both
 * together.
 */
#include "cc/text.h"

#include <gmock/gmock.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <string_view>

namespace {

// Three underlying types, since the type decides how a stream prints an unscoped enum. The value
// of kWide needs more than 32 bits, so a narrowing would show.
enum Plain { kPlain = 7 };
enum Byte : std::uint8_t { kByte = 'B' };
enum Wide : std::uint64_t { kWide = 0x123456789 };

// What a standard output stream in its default format makes of the parts, and what ours makes.
template <typename... Parts>
void expectSameText(const Parts&... parts) {
    std::ostringstream standard;
    (standard << ... << parts);
    std::string text;
    cc::TextStream ours(text);
    (ours << ... << parts);
    EXPECT_EQ(text, standard.str());
}

TEST(TextStream, WritesEveryKindOfValueAsAStandardStreamDoes) {
    using Limits = std::numeric_limits<long long>;
    // Only its address is printed, and both streams get the same one.
    int object = 0;
    expectSameText(true, false, '|', std::numeric_limits<short>::min(), '|',
                   std::numeric_limits<unsigned short>::max());
    expectSameText(std::numeric_limits<int>::min(), ' ', std::numeric_limits<unsigned>::max(), ' ', 0, ' ', -1);
    expectSameText(std::numeric_limits<long>::min(), ' ', std::numeric_limits<unsigned long>::max());
    expectSameText(Limits::min(), ' ', Limits::max(), ' ', std::numeric_limits<unsigned long long>::max());
    // Integers of eight bits are written as characters and not as numbers: 65 gives A and 66 gives
    // B.
    expectSameText(std::int8_t{65}, std::uint8_t{66}, 'C', static_cast<signed char>(-1),
                   static_cast<unsigned char>(200));
    expectSameText(kPlain, kByte, kWide);
    expectSameText("text", std::string("string"), std::string_view("view"));
    expectSameText(reinterpret_cast<const unsigned char*>("bytes"), static_cast<const void*>(nullptr), ' ', &object);
    // The default format keeps six significant digits, so 123456.0 stays as it is, 1234567.0
    // becomes 1.23457e+06 and 0.30000000000000004 becomes 0.3.
    for (const double value : {0.0, -0.0, 0.1, 1.5, 100.0, 123456.0, 1234567.0, 1e-5, 1e-300, 1.7976931348623157e308,
                               -2.5e-7, std::numeric_limits<double>::infinity(), 4.9e-324, 0.30000000000000004}) {
        expectSameText(value, ' ', static_cast<float>(value), ' ', -value);
    }
}

TEST(TextStream, TakesWhatABufferHoldsAsAStandardStreamDoes) {
    // Each reading has buffers of its own, since reading empties them.
    const auto read = [](auto& stream) {
        std::stringbuf full(std::string(1000, 'x') + "end");
        std::stringbuf empty;
        // Inserting a buffer that yields no characters sets the fail state, so the last text is
        // not written. That leaves 2 + 1003 + 1 = 1006 characters.
        stream << "a " << &full << ' ' << &empty << "not written";
        return stream.fail();
    };
    std::ostringstream standard;
    std::string text;
    cc::TextStream ours(text);
    EXPECT_EQ(read(ours), read(standard));
    EXPECT_EQ(text, standard.str());
    EXPECT_EQ(text.size(), 1006U);
    expectSameText("a", static_cast<std::streambuf*>(nullptr), "not written");
}

TEST(TextStream, StopsForGoodAtANullTextOrAFailure) {
    // A null text makes the stream bad, and both parts after it are dropped.
    expectSameText("before ", static_cast<const char*>(nullptr), " after", 1);
    std::string text;
    cc::TextStream stream(text);
    stream.setstate(std::ios_base::failbit);
    stream << "nothing" << 1;
    EXPECT_TRUE(text.empty() && stream.fail() && !stream.bad());
    // The stop lasts until the state is cleared; after that the stream writes again.
    stream.clear();
    stream << "again";
    EXPECT_EQ(text, "again");
}

TEST(TextStream, CutsAtItsLimitAndWritesNothingAfter) {
    std::string text = "ab";
    // The limit covers the whole string with what it already held: "ab", "cd" and 'e' fill the 5
    // exactly, and the stream stays good. Only the 'f' turns it bad.
    cc::TextStream stream(text, 5);
    stream << "cd" << 'e';
    EXPECT_TRUE(stream.good());
    stream << 'f' << "g";
    EXPECT_EQ(text, "abcde");
    EXPECT_TRUE(stream.bad());
}

TEST(Text, ReadsAnUnsignedNumberAsAStandardStreamDoes) {
    // Leading blanks are skipped and reading ends at the first character that is no digit, so "
    // 42xyz" gives 42. A minus sign wraps around, so "-1" gives 4294967295, whereas 4294967296 is
    // out of range and fails. In base 16 a 0x prefix is accepted.
    const std::pair<std::string_view, int> cases[] = {
        {"42", 10},   {"  42xyz", 10},    {"+7", 10},         {"-1", 10},          {"", 10},        {"x1", 10},
        {"0", 10},    {"4294967295", 10}, {"4294967296", 10}, {"99999999999", 10}, {" \t\n12", 10}, {"ff", 16},
        {"0x1F", 16}, {"0XaB", 16},       {"g", 16},          {"-2", 16},          {"100", 16},
    };
    for (const auto& [text, base] : cases) {
        std::istringstream standard{std::string(text)};
        std::uint32_t expected = 0;
        standard >> (base == 16 ? std::hex : std::dec) >> expected;
        const std::optional<std::uint32_t> read = cc::readUnsigned<std::uint32_t>(text, base);
        EXPECT_EQ(read.has_value(), !standard.fail()) << text;
        if (read) {
            EXPECT_EQ(*read, expected) << text;
        }
    }
}

TEST(Text, MakesOnlyTheLettersAToZSmall) {
    // The characters @ and [ stand right beside A and Z, and ` and { beside a and z, so a range
    // that is off by one would change them. The byte C4 must stay as it is in any locale.
    EXPECT_EQ(cc::toLower("Tovra.MF-\xC4@[`{Z"), "tovra.mf-\xC4@[`{z");
}

}  // namespace

namespace {

struct PeerTextCase {
    const char* name;
    // A view and not a C string, so that the "Nul" case can hold a zero byte in its middle.
    std::string_view text;
    std::size_t length;
    std::string_view shown;
};

class PeerText : public testing::TestWithParam<PeerTextCase> {};

// Written out by hand: every byte that is not printable ASCII as four characters, and nothing split at a cut.
INSTANTIATE_TEST_SUITE_P(
    Cc, PeerText,
    testing::Values(PeerTextCase{"Plain", "streamfile", 64, "streamfile"},
                    PeerTextCase{"LineEnds", "raw\r\nHello\r\n", 64, "raw\\x0d\\x0aHello\\x0d\\x0a"},
                    PeerTextCase{"TerminalEscape", "\x1b[2J\x1b]0;x\x07", 64, "\\x1b[2J\\x1b]0;x\\x07"},
                    PeerTextCase{"HighBytes", "\xc3\xa9\xff\x7f", 64, "\\xc3\\xa9\\xff\\x7f"},
                    PeerTextCase{"Nul", std::string_view("a\0b", 3), 64, "a\\x00b"},
                    PeerTextCase{"Backslash", "\\x0d", 64, "\\\\x0d"},
                    PeerTextCase{"FitsExactly", "0123456789", 10, "0123456789"},
                    PeerTextCase{"CutPlain", "0123456789A", 10, "0123456..."},
                    PeerTextCase{"CutBeforeAnEscape", "0123456\r", 10, "0123456..."},
                    PeerTextCase{"EscapeFitsExactly", "012345\r", 10, "012345\\x0d"},
                    PeerTextCase{"LengthBelowTheMark", "abc", 2, ".."}, PeerTextCase{"Empty", "", 64, ""}),
    [](const auto& each) { return std::string(each.param.name); });

// With a length of 10, six digits and a line end need 6 + 4 and fit exactly. Seven digits and a
// line end would need 11, so three places go to the dots and the seven digits fill the rest. A
// length below three leaves only that many dots.
TEST_P(PeerText, ShowsEveryByteThatIsNotPrintableEscapedAndCutsWithinTheLength) {
    const PeerTextCase& test = GetParam();
    const std::string shown = cc::peerText(test.text, test.length);
    EXPECT_EQ(shown, test.shown);
    EXPECT_LE(shown.size(), test.length);
    EXPECT_EQ(shown.find_first_of("\r\n\x1b"), std::string::npos);
}

TEST(PeerText, CutsALongHostileTextToTheStatedLength) {
    const std::string hostile = "\r\n" + std::string(500, '\x9b') + "Hello from the installed firmware";
    const std::string shown = cc::peerText(hostile);
    // Of 64 characters the dots take 3, which leaves 61. The line end takes 8 and thirteen escapes
    // take 52, which makes 60. The one place left cannot hold another escape of four, so the
    // result is one short of the limit.
    EXPECT_EQ(shown.size(), cc::kPeerTextLength - 1);
    EXPECT_EQ(
        shown, "\\x0d\\x0a" + [] {
            std::string escapes;
            for (int count = 0; count < 13; ++count) {
                escapes += "\\x9b";
            }
            return escapes;
        }() + "...");
}

}  // namespace
