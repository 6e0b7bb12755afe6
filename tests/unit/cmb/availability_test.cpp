/*
 * Runs a negotiation client against servers on one node and records the outcome in a shared
 * string. Each dependency appends its name and the id of the offered channel, and the client's own
 * callback appends "all", so one comparison checks both the answers and their order. The pauses
 * give the node time to exchange messages before the string is read.
 */
#include "cmb/mim/availability_client.h"
#include "cmb/mim/availability_server.h"
#include "tests/support/mim_node.h"
#include "tests/unit/cmb/matchers.h"

namespace cmb::mim {
namespace {

using Probe = MsgServiceRequest<void>;
using Ready = MsgServiceChannel<void>;

struct FooRequest : MsgServiceRequest<FooRequest> {
    static constexpr std::string_view kTypeName = "test::FooRequest";
};

struct FooChannel : MsgServiceChannel<FooChannel> {
    static constexpr std::string_view kTypeName = "test::FooChannel";
};

static_assert(FooRequest::typeId() == typeNameHash("test::FooRequest"));

class Availability : public testing::Test {
protected:
    static constexpr std::uint32_t kBroker = 112;

    template <typename Request, typename Answer>
    void dependOn(const std::string& name) {
        // The name is captured by copy because the callback runs later, when the caller's string
        // may be gone.
        client->addDependency(Broker<Request, Answer>(
            kBroker, [this, name](const ChannelPtr& channel) { trace += cc::concat(name, channel->id(), " "); }, name));
    }

    test::MimNode node;
    IMim& mim = node.mim();
    std::string trace;
    // Declared last and so destroyed first, because its callbacks write to trace and it works on
    // node.
    std::unique_ptr<AvailabilityNegotiationClient> client = std::make_unique<AvailabilityNegotiationClient>(
        "client", mim, node.logger(), node.timers(), [this] { trace += "all"; });
};

TEST_F(Availability, AsksUntilEveryServerIsReady) {
    // Without a readiness callback this server holds back until setReady(), so "all" cannot appear
    // before then.
    AvailabilityNegotiationServer late("late", mim, node.logger(), kBroker, 500, FooRequest(), FooChannel());
    const AvailabilityNegotiationServer early("early", mim, node.logger(), kBroker, 600, Probe(), Ready(),
                                              [] { return true; });
    dependOn<FooRequest, FooChannel>("late");
    dependOn<Probe, Ready>("early");
    threadSleep(100);
    EXPECT_EQ(trace, "early600 ");

    late.setReady();
    threadSleep(100);
    EXPECT_EQ(trace, "early600 late500 all");
}

TEST_F(Availability, RepeatsThroughAFullQueueAndPastABadAnswerUntilItIsDestroyed) {
    std::atomic<int> requests = 0;
    // Each answer carries a channel id from the local range, which the client must not accept:
    // trace stays empty and the requests go on.
    const auto broker = mim.listen<Probe>(mim.allocChannel(kBroker, ""), [&](const Probe& probe) {
        ++requests;
        mim.ship(mim.allocChannel(probe.mReplyChannel, ""), Ready::make(1, kLocalChannels.first));
    });
    dependOn<Probe, Ready>("never");
    test::settle();

    // The deferred wake-up takes the room that the expiry leaves, so the retry finds the queue full.
    const ChannelPtr ballast = mim.allocChannel("ballast");
    const auto sink = mim.listen<void>(ballast, [] {});
    node.onReactor([&] {
        threadSleep(40);
        while (mim.getQueueSize() < mim.getQueueCapacity()) {
            mim.ship(ballast);
        }
        mim.wake(ballast);
    });
    threadSleep(300);
    EXPECT_THAT(node.log().takeLines(), test::hasLine("Mim msgQ full"));
    EXPECT_NEAR(requests, 11, 1);
    EXPECT_EQ(trace, "");

    // The client goes before the counter is cleared; in the other order a request sent in between
    // would be counted.
    client = nullptr;
    requests = 0;
    threadSleep(300);
    EXPECT_EQ(requests, 0);
}

}  // namespace
}  // namespace cmb::mim
