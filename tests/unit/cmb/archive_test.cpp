/*
 * Pins down the binary format of the archives byte by byte and checks how they refuse what does
 * not fit. The helpers turn a value into hex and hex into a value, and most format tests go both
 * ways through them. On top of that come the node identifiers, the messages with their version
 * byte and text form, and the registry that creates messages from a key.
 */
#include <map>
#include <set>

#include "cmb/mim/message_factory.h"
#include "cmb/mim/route/connection_state.h"
#include "cmb/mim/route/route_messages.h"
#include "cmb/mim/service_messages.h"
#include "cmb/serialize/archive_bin.h"
#include "tests/unit/cmb/matchers.h"

// No frame comes near this size, so a larger allocation can only be a length that a peer supplied and that was not
// checked against what is left of the frame. It stops the run at once, before gigabytes are zeroed.
extern "C" const char* __asan_default_options() {  // NOLINT(bugprone-reserved-identifier)
    // AddressSanitizer looks this function up by its name when the program starts, hence the C
    // linkage. In a build without the sanitizer nothing calls it.
    return "max_allocation_size_mb=64";
}

namespace cmb {
namespace {

using serialize::InputArchiveBin;
using serialize::OutputArchiveBin;
using test::throwsText;

template <typename T>
std::string encoded(const T& value) {
    ByteRing ring = makeByteRing(256);
    OutputArchiveBin(ring) << value;
    return cc::toHex(cc::Bytes(ring.begin(), ring.end()));
}

// In a ring that wraps around the end of its storage.
template <typename T>
T decoded(const std::string& hex) {
    // The ring has room for exactly the bytes given. Pushing and popping one byte first moves its
    // start along by one, so the last byte lands at the beginning of the storage.
    ByteRing ring = makeByteRing(hex.size() / 2);
    ring.push_back(0);
    ring.pop_front();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        ring.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return InputArchiveBin(ring).read<T>();
}

template <typename T>
void expectEncoding(const T& value, const std::string& hex) {
    EXPECT_EQ(encoded(value), hex);
    EXPECT_EQ(decoded<T>(hex), value) << hex;
}

TEST(Archive, WritesAndReadsEveryKindOfValue) {
    enum class Colour : std::uint16_t { Red = 0x102 };
    expectEncoding(true, "01");
    expectEncoding(std::int16_t{-2}, "feff");
    expectEncoding(std::uint64_t{0x0102030405060708}, "0807060504030201");
    expectEncoding(1.0F, "0000803f");
    expectEncoding(-2.0, "00000000000000c0");
    expectEncoding(Colour::Red, "0201");
    expectEncoding(std::string(), "00000000");
    expectEncoding(std::string("ab"), "020000006162");
    // An array has a fixed size and is written without the count of four bytes that strings, sets
    // and maps carry.
    expectEncoding(std::array<std::uint8_t, 2>{7, 8}, "0708");
    expectEncoding(std::set<std::uint16_t>{2, 1}, "0200000001000200");
    // After the count of 1 comes the Uid in 12 bytes, its 64-bit low part before its 32-bit high
    // part, and then the bool.
    expectEncoding(std::map<Uid, bool>{{Uid(1, 2), true}},
                   "01000000"
                   "0200000000000000"
                   "01000000"
                   "01");
    // A bool byte other than 01 still reads as true.
    EXPECT_TRUE(decoded<bool>("02"));
}

TEST(Archive, StoresRawBytesWithoutACountAndWritesNothingWhenAStoreFails) {
    ByteRing ring = makeByteRing(5);
    OutputArchiveBin archive(ring);
    archive.store(cc::Bytes{1, 2});
    // Two of the five bytes are used, so three are left and four do not fit.
    EXPECT_THAT([&] { archive.store(std::uint32_t{}); },
                throwsText<std::runtime_error>("OutputArchiveBin::store j.size=4 > mOutputBuffer.room=3"));
    const std::string refusal = "Serialization error insufficient output buffer! OutputArchiveBin::store ";
    // The count and the text are checked together as 4 + 1 bytes. Otherwise the refusal could come
    // after part of the value was already in the ring.
    EXPECT_THAT([&] { archive.store(std::string("a")); },
                throwsText<std::runtime_error>(refusal + "std::string.size=5 > mOutputBuffer.room=3"));
    EXPECT_THAT(
        [&] {
            archive.store(cc::Bytes{1, 2, 3, 4});
        },
        throwsText<std::runtime_error>(refusal + "std::vector<std::uint8>.size=4 > mOutputBuffer.room=3"));
    EXPECT_THAT(ring, testing::ElementsAre(1, 2));
}

TEST(Archive, RefusesACountThatTheRemainingBytesCannotHold) {
    const auto twoLeft = throwsText<std::runtime_error>("InputArchiveBin: Insufficient Data 2");
    EXPECT_THAT([] { decoded<std::string>("ffffffff6162"); }, twoLeft);
    // The count is 0x40000000. Times four bytes per element that is 2 to the power of 32, which
    // would wrap to 0 in 32-bit arithmetic and pass a careless check against the two bytes left.
    EXPECT_THAT([] { decoded<std::vector<std::uint32_t>>("000000400102"); }, twoLeft);
    EXPECT_THAT([] { (decoded<std::map<Uid, Uid>>("ffffffff0102")); }, twoLeft);
}

TEST(Uid, ParsesPrintsAndOrders) {
    EXPECT_EQ(Uid("00000000deadbeef02adf00d"), UID_DEFAULT_NODE);
    EXPECT_EQ(Uid(0xA, 0xB).str(), "0000000A000000000000000B");
    // The high part decides the order before the low part is looked at.
    EXPECT_GT(Uid(1, 0), Uid(0, ~0ULL));
    // One digit too few, one too many, a letter outside hex, and then a sign and a 0x prefix, both
    // of which the usual number parsers would accept.
    for (const std::string text : {"00000000deadbeef02adf00", "00000000deadbeef02adf00d0", "0000000gdeadbeef02adf00d",
                                   "-0000001deadbeef02adf00d", "000000000xadbeef02adf00d"}) {
        EXPECT_THAT([&] { Uid{text}; }, throwsText<std::invalid_argument>("Not Convertable argument (" + text + ")"));
    }
}

TEST(Uid, LoadsTheLocalNodeOnceFromBigEndianBytes) {
    const std::array<std::uint8_t, 12> blank{};
    const std::array<std::uint8_t, 12> identity{0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2};
    // Even a load of zero bytes counts as the first one: it leaves the default node, and the
    // identity loaded next is ignored.
    loadLocalNodeUid(blank);
    loadLocalNodeUid(identity);
    // Putting UID_ZERO back makes the next load count again. The variable is global and keeps
    // Uid(1, 2) after this test.
    EXPECT_EQ(std::exchange(UID_LOCAL_NODE, UID_ZERO), UID_DEFAULT_NODE);
    loadLocalNodeUid(identity);
    EXPECT_EQ(UID_LOCAL_NODE, Uid(1, 2));
}

TEST(Message, TravelsWithAVersionByteThatTheReaderIgnores) {
    EXPECT_EQ(encoded(*mim::UintMessage::make(0x01020304)), "0004030201");
    EXPECT_EQ(encoded(mim::MsgRequestSubscriptions()), "00");
    EXPECT_EQ(encoded(mim::MsgSetupMim()).size(), 2 * 26U);

    // The bytes 05 and 07 are version bytes, one of the message and one of the subscriptions
    // inside it. Then come one range from 10 to 20 and one single, 3.
    const auto list = decoded<mim::MsgListOfSubscriptions>(
        "05"
        "07"
        "01000000"
        "0a000000"
        "14000000"
        "01000000"
        "03000000");
    EXPECT_EQ(list.subscriptions.packStr(), "Subscriptions(single={3}, range={[10-20[})");
}

TEST(Message, HasATextForm) {
    mim::MsgListOfSubscriptionsUpdate update;
    // Unsorted and with 9 twice: the text form sorts, drops the duplicate and joins neighbours, so
    // 3, 4, 5 become 3-5.
    update.subscriptions.singles = {9, 3, 4, 5, 9, 11, 12};
    EXPECT_EQ(update.str(), "MsgListOfSubscriptionsUpdate(Subscriptions(single={3-5, 9, 11-12}, range={}))");
    EXPECT_EQ(mim::MsgServiceChannel<void>::make(1, 42)->str(),
              "cmb::mim::MsgServiceChannel<void>(mReplyId=1, mServiceChannel=42)");
    EXPECT_EQ(decoded<mim::NodeConnectionState>("05000000").str(), "POOL_BAD_ALLOC");
    EXPECT_EQ(decoded<mim::NodeConnectionState>("06000000").str(), "Unknown State: 6");
}

TEST(FactoryRegistry, KeepsOneKindOfFactoryForEachKey) {
    using namespace mim;
    FactoryRegistry registry;
    // Registering the same message twice is accepted. Only a factory of another type under the
    // same key throws, and the first one stays in place.
    registerMessages<MsgSubscription, MsgSubscription>(registry);
    EXPECT_THAT(
        [&] { registry.registerFactory(0xC2E52355, std::make_unique<DefaultMessageFactory<MsgSubscriptionAck>>()); },
        throwsText<std::logic_error>(
            "Key '3269796693' already registered to 'cmb::mim::DefaultMessageFactory<cmb::mim::MsgSubscription>'"));
    EXPECT_EQ(registry.create(0xC2E52355)->str(), "cmb::mim::MsgSubscription");
    EXPECT_THAT([&] { registry.create(0); }, throwsText<std::logic_error>("Key '0' is not registered!"));
}

}  // namespace
}  // namespace cmb
