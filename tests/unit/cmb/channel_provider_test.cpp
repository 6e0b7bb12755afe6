/*
 * Checks how channel ids are handed out, shared, refused and taken back by one provider. Dropping
 * the last pointer to a channel does not free its id; a later garbageCollect() does, so the tests
 * release, collect and allocate in that order. The class of an id (public, own private, remote or
 * local) decides what a request for it yields.
 */
#include "cmb/mim/channel_provider.h"

#include "tests/support/test_log.h"
#include "tests/unit/cmb/matchers.h"

namespace cmb::mim {
namespace {

using test::throwsText;

class ChannelProvider : public testing::Test {
protected:
    static constexpr std::uint32_t kFirst = 10010000;
    static constexpr std::uint32_t kRemote = 20000000;

    MimChannelProvider make(MimChannelRange range) { return {log.syslog().getLogger("mim"), range}; }

    test::Log log;
    // Must stay below log, which make() uses while the members are being initialised.
    MimChannelProvider provider = make({kFirst, kFirst + 101});
};

TEST_F(ChannelProvider, CyclesThroughThePrivateIdsAndReusesOneOnlyAfterCollection) {
    std::vector<ChannelPtr> held;
    for (int i = 0; i < 101; ++i) {
        held.push_back(provider.allocChannel("a"));
    }
    // The ids start one past the beginning of the range and wrap round: 10010001 to 10010100, then
    // 10010000 as the 101st. The end of the range is not part of it.
    EXPECT_EQ(held.front()->id(), kFirst + 1);
    EXPECT_EQ(held.back()->id(), kFirst);

    // This frees id kFirst + 5, yet the next allocation still fails because nothing has been
    // collected.
    held[4] = nullptr;
    EXPECT_THAT([&] { provider.allocChannel("b"); },
                throwsText<bad_alloc>("MimChannelProvider::BadAlloc: out of private MimChannels for: 'b'"));
    provider.garbageCollect(3);
    EXPECT_EQ(provider.allocChannel("b")->id(), kFirst + 5);
}

TEST_F(ChannelProvider, TreatsAnIdByItsClass) {
    const ChannelPtr shared = provider.allocChannel(5, "x");
    EXPECT_EQ(provider.allocChannel(5, "y"), shared);
    EXPECT_EQ(shared->description(), "x");

    // An own private id that nobody holds is not revived: the caller gets a fresh one, here the
    // first of the cycle, and a line is logged.
    EXPECT_EQ(provider.allocChannel(kFirst + 50, "gone")->id(), kFirst + 1);
    EXPECT_THAT(log.takeLines(), test::hasLine("something let go of a private channel early"));

    const ChannelPtr local = provider.allocLocalChannel("invoker");
    EXPECT_EQ(local->id(), 0xFFFFD8F0);
    for (const std::uint32_t id : {0xFFFFD8EFU, local->id(), 0xFFFFFFFEU}) {
        EXPECT_THAT([&] { provider.allocChannel(id, "z"); }, throwsText<std::invalid_argument>("'z') local id"));
    }
    EXPECT_EQ(provider.allocChannel(0xFFFFFFFF, "")->id(), 0xFFFFFFFF);
}

TEST_F(ChannelProvider, LimitsOnlyTheRemoteIdsThatAreInUse) {
    // The same id is requested 20000 times over and dropped each time, so the limit of 10000 must
    // count ids in use and not requests.
    for (int i = 0; i < 20000; ++i) {
        provider.allocChannel(kRemote, "");
        provider.allocChannel(kRemote, "");
        provider.garbageCollect(MimChannelProvider::kNoLimit);
    }
    std::vector<ChannelPtr> held;
    for (std::uint32_t i = 0; i < 10000; ++i) {
        held.push_back(provider.allocChannel(kRemote + i, ""));
    }
    EXPECT_THAT([&] { provider.allocChannel(kRemote - 1, ""); }, throwsText<bad_alloc>("out of remote node private"));
}

TEST_F(ChannelProvider, CollectsIdsAsFastAsTheyAreReleasedWhileTheQueueIsBusy) {
    constexpr std::uint32_t kReleasedEachPass = 64;
    // 400 passes of 64 make 25600 different ids, so a collector that fell behind would exhaust the
    // remote limit or leave channels behind.
    for (std::uint32_t pass = 0; pass < 400; ++pass) {
        for (std::uint32_t i = 0; i < kReleasedEachPass; ++i) {
            provider.allocChannel(kRemote + pass * kReleasedEachPass + i, "");
        }
        provider.garbageCollect(3);
    }
    EXPECT_THAT(log.takeLines(), testing::Not(test::hasLine("leaked")));
    std::vector<ChannelPtr> held;
    for (std::uint32_t i = 0; i < MimChannelProvider::kMaxRemoteChannels; ++i) {
        // Counts downwards from kRemote, away from the ids used above, to show that the full
        // capacity is free again.
        held.push_back(provider.allocChannel(kRemote - 1 - i, ""));
    }
}

TEST_F(ChannelProvider, RefusesASmallRangeAndTakesAHugeOne) {
    // A range of 100 ids is one too few; the fixture's 101 is accepted.
    EXPECT_THROW(make({kFirst, kFirst + 100}), std::invalid_argument);
    EXPECT_THROW(make({kFirst + 1000, kFirst}), std::invalid_argument);
    EXPECT_EQ(make({kFirst, 0xF0000000}).allocChannel("outlives its provider")->id(), kFirst + 1);
}

}  // namespace
}  // namespace cmb::mim
