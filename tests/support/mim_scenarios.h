// What the middleware must stand both natively and on the real processor.
#pragma once

#include <atomic>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "cc/text.h"
#include "cmb/syslog/micro_syslog_service.h"
#include "tests/support/mim_node.h"
#include "tests/support/pdu_wire.h"
#include "tests/support/thread.h"

namespace test {

// The types whose id is not the published one.
inline std::string wrongTypeIds() {
    using namespace cmb::mim;
    std::string wrong;
    const auto expect = [&](const IMessage& message, std::uint32_t id) {
        wrong += message.id() == id ? "" : message.str();
    };
    expect(MsgRemoteNodeAdr(), 0x5712939C);
    expect(MsgRemoteNodeAdrAck(), 0x7A067AFC);
    expect(MsgSetupMim(), 0x8AB7F6B2);
    expect(MsgRequestSubscriptions(), 0x4F26E05B);
    expect(MsgListOfSubscriptions(), 0x779DCC7E);
    expect(MsgListOfSubscriptionsUpdate(), 0x01673A30);
    expect(MsgListOfSubscriptionsAck(), 0x3A78487C);
    expect(MsgSubscription(), 0xC2E52355);
    expect(MsgSubscriptionAck(), 0x9DA6E5AA);
    return wrong;
}

// Threads above, at and below the reactor's priority ship, subscribe, restart timers and log, all at once.
class MimStress {
public:
    static constexpr std::uint32_t kThreads = 5;
    static constexpr std::uint32_t kMessagesEach = 3000;

    explicit MimStress(MimNode& node) : mNode(node), mChannel(node.mim().allocChannel("stress")) {
        struct Discard final : cmb::streams::ICharacterOutput {
            bool put(char /*character*/) override { return true; }
            void flush() override {}
        } console;
        std::optional<cmb::MicroSyslogService> syslog;
        node.onReactor(
            [&] { syslog.emplace("syslog", node.mim(), node.log().syslog(), node.exitHandler(), console).start(); });

        const auto checker = node.mim().listen<Numbered>(mChannel, [this](const Numbered& message) { check(message); });
        {
            std::deque<Thread> threads;
            for (std::uint32_t sender = 0; sender < kThreads; ++sender) {
                threads.emplace_back([this, sender] { work(sender); }, sender + 1);
            }
        }
        threadSleep(500);
        node.onReactor([&] { syslog.reset(); });
    }

    std::atomic<std::uint32_t> deliveredInOrder{0};
    std::atomic<std::uint32_t> fullQueues{0};
    std::atomic<std::uint32_t> expiries{0};
    // Of stopped timers and of subscribers that have left.
    std::atomic<std::uint32_t> lateCalls{0};

private:
    struct Numbered : cmb::mim::Message<Numbered> {
        static constexpr std::string_view kTypeName = "test::Numbered";
        static auto fields(auto& self) { return std::tie(self.sender, self.number); }

        std::uint32_t sender = 0;
        std::uint32_t number = 0;
    };

    void check(const Numbered& message) {
        if (message.number == mExpected[message.sender]++ && ++deliveredInOrder % 200 == 0) {
            // The senders get ahead, whatever their priority.
            threadSleep(4);
        }
    }

    void work(std::uint32_t sender) {
        std::atomic<bool> wanted{false};
        const auto timer = mNode.timers().create("stress", [&] { ++(wanted ? expiries : lateCalls); });
        cmb::mim::Subscriber<Numbered> subscriber([&](const Numbered&) { lateCalls += wanted ? 0 : 1; });
        const auto logger = mNode.logger();

        for (std::uint32_t number = 0, round = 0; number < kMessagesEach; ++round) {
            wanted = true;
            mNode.mim().subscribe(mChannel, subscriber);
            timer->start(std::chrono::milliseconds(round % 2 * 10), std::chrono::milliseconds(10));
            for (const std::uint32_t end = number + 150; number < end; ++number) {
                ship(sender, number);
            }
            logger->makeLine4() << "sender " << sender << " has shipped " << number;
            threadSleep(static_cast<std::int32_t>(1 + round * 7 % 23));
            timer->stop();
            subscriber.unsubscribe();
            wanted = false;
            threadSleep(static_cast<std::int32_t>(1 + round * 5 % 13));
        }
    }

    void ship(std::uint32_t sender, std::uint32_t number) {
        for (;; threadSleep(1)) {
            try {
                return mNode.mim().ship(mChannel, Numbered::make(sender, number));
            } catch (const std::runtime_error&) {
                ++fullQueues;
            }
        }
    }

    MimNode& mNode;
    cmb::mim::ChannelPtr mChannel;
    std::array<std::uint32_t, kThreads> mExpected{};
};

// The master of a follower route, which sends all that it should not.
class HostileMaster {
public:
    explicit HostileMaster(MimNode& node) : mNode(node) {
        node.onReactor([this] {
            mHandle = mNode.mim().registerMimRouteFollower(kUid, mNode.mim().allocChannel("node"),
                                                           mWire.open(mNode.mim()), false, [](auto&&...) {});
        });
    }

    ~HostileMaster() {
        mNode.onReactor([this] { mNode.mim().unregisterMimRoute(kUid); });
    }

    // Each flood uses fresh ids, and leaves the route connected. True if the route still answers afterwards.
    bool flood(std::uint32_t rounds) {
        using namespace cmb::mim;
        for (std::uint32_t round = 0; round < rounds; ++round) {
            const std::uint32_t fresh = mFresh++;
            const std::uint32_t local = kLocalChannels.first + fresh % 8;
            mWire.send(frame(kPublicMimChannel, MsgRemoteNodeAdr::make(fresh % 2 * local, kToMaster, 1)));
            mWire.send(
                frame(kPublicMimChannel, MsgRemoteNodeAdr::make(kRemoteIds + fresh, kToMaster, kRemoteIds - fresh)));
            mWire.send(frame(local));
            mWire.send(frame(kRemoteIds + fresh));
            mWire.send(frame(kRemoteIds));
            mWire.send(frame(mNode.mim().getPrivateRange().last - 1));
            mWire.send(cc::Bytes(1 + fresh % 7));
            mWire.send(cc::Bytes(kMaxFrameSize + 1));
            cc::Bytes hugeCount = frame(kToFollower, std::make_unique<MsgListOfSubscriptions>());
            std::fill(hugeCount.end() - 4, hugeCount.end(), 0xFF);
            mWire.send(hugeCount);
        }
        exchange(frame(kPublicMimChannel, MsgRemoteNodeAdr::make(kToFollower, kToMaster, 1)));
        exchange(frame(kToFollower, std::make_unique<MsgSetupMim>()));
        exchange(frame(kToFollower, MsgListOfSubscriptionsAck::make()));
        for (std::uint32_t round = 0; round < rounds; ++round) {
            MsgListOfSubscriptionsUpdate update;
            for (int i = 0; i < 20; ++i, ++mFresh) {
                update.subscriptions.singles.push_back(mFresh);
                update.subscriptions.ranges.push_back({kRemoteIds + mFresh, kRemoteIds + mFresh + 1});
            }
            mWire.send(frame(kToFollower, std::make_unique<MsgListOfSubscriptionsUpdate>(update)));
        }
        exchange(frame(kToFollower, MsgSubscription::make(kLocalChannels.first)));
        return exchange(frame(kToFollower, MsgRequestSubscriptions::make())) == 1;
    }

private:
    static constexpr std::uint32_t kToFollower = 40000001;
    static constexpr std::uint32_t kToMaster = 40000002;
    static constexpr std::uint32_t kRemoteIds = 50000000;
    static inline const cmb::Uid kUid{0, 666};

    std::size_t exchange(cc::Bytes pdu) {
        mWire.send(std::move(pdu));
        do {
            settle();
        } while (mWire.hasUnread() || mNode.mim().getQueueSize() != 0);
        mNode.onReactor([] {});
        settle();
        return mWire.takeWritten().size();
    }

    MimNode& mNode;
    PduWire mWire;
    std::unique_ptr<cmb::mim::MimRouteHandle> mHandle;
    std::uint32_t mFresh = 1000;
};

}  // namespace test
