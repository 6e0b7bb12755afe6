// The HS-bus side of fallback mode on the real drivers, for unit and target tests. Link `cmb_hsnwm`.
#pragma once

#include "cmb/config/simple_configurator.h"
#include "cmb/hostinfra/link/hs_bus_link.h"
#include "cmb/hsnwm/messages.h"
#include "cmb/hsnwm/service_factory.h"
#include "cmb/streams/async_hs_bus_mux_stream.h"
#include "cmb/streams/async_hs_bus_stream_factory.h"
#include "tests/support/mim_node.h"

namespace test {

using Arguments = std::vector<cmb::config::FactoryArgument>;

// The boot loader's own configuration. Of two arguments with one name the first counts.
inline cmb::config::FactoryConfig followerConfig(Arguments arguments = {}) {
    const Arguments builtIn{{"BoardType", "Corvalith"},
                            {"Role", "PowerBusFollower"},
                            {"NetworkManagementHsBusMuxStreamName", "hsbus0"},
                            {"PrivateFid0_FifoIndex", "7"},
                            {"PrivateFid0_InputPorts", "0x00400000"},
                            {"PrivateFid1_FifoIndex", "0"},
                            {"PrivateFid1_InputPorts", "0x00400000"},
                            {"MultiPurposeFlags", "0x0003"},
                            {"Port0_Name", "Bridge"},
                            {"Port0_Direction", "INTERNAL"},
                            {"Port0_SubportCount", "0"},
                            {"Port0_PortId", "22"},
                            {"Port1_Name", "UP"},
                            {"Port1_Direction", "N"},
                            {"Port1_SubportCount", "0"},
                            {"Port1_PortId", "0"},
                            {"Port1_LinkSpeed", "200"},
                            {"Port1_Enabled", "1"}};
    // The caller's arguments stay in front, so they override the built-in ones: a passed
    // {"Port1_Enabled", "0"} comes before the "1" from the list and counts.
    arguments.insert(arguments.end(), builtIn.begin(), builtIn.end());
    return {"network", 0, "HsNetworkManagementService", std::move(arguments)};
}

// A middleware with a multiplexer on each of some links, named as the link is and polled every 10 ms.
class MuxNode : public MimNode {
public:
    // The links are only referred to, so they must outlive the node. Their names must differ,
    // since the map holds one multiplexer for each name and a second link would replace the first.
    explicit MuxNode(std::initializer_list<cmb::hostinfra::link::ILink*> links, MimSettings settings = {})
        : MimNode(std::move(settings)), mPoll(timers().create("poll", [this] { poll(); })) {
        for (auto* link : links) {
            streams[link->getName()] =
                cmb::streams::AsyncHsBusMuxStreamMinCodeFactory::create(link->getName(), mim(), log().syslog(), *link);
        }
        // Polling starts only once the map is complete, so that poll() does not walk it while it
        // is being filled.
        mPoll->start(kPollPeriod, kPollPeriod);
    }

    // The link is given by name and looked up among this node's multiplexers, so it must be one
    // that was passed to the constructor.
    std::unique_ptr<cmb::streams::AsyncHsBusStream> openStream(const std::string& link,
                                                               const cmb::streams::AsyncHsBusStream::Address& address,
                                                               std::uint32_t bufferSize = 4096) {
        auto stream = cmb::streams::AsyncHsBusStreamFactory::create("stream", mim(), log().syslog(), streams, link,
                                                                    address.srcFid, address.dstFid, address.protocol,
                                                                    address.l3Connect, bufferSize, address.carryHeader);
        // The connect handler is called here directly, so the caller gets a stream on which it has
        // already run.
        stream->mConnectHandler();
        return stream;
    }

    void reportStartupProgress() {
        mim().ship(mim().allocChannel(cmb::hsnwm::kStartupProgressChannel, ""),
                   cmb::mim::UintMessage::make(cmb::hsnwm::kStartupProgressNetwork));
        settle();
    }

    // Asks on the broker channel, as a client does.
    cmb::mim::ChannelPtr findNetworkService() {
        using namespace cmb::hsnwm;
        // The reply carries only the id of the service's channel, which is turned into a channel
        // here for further calls of ask().
        return mim().allocChannel(
            ask<MsgNetworkServiceChannel, MsgNetworkServiceRequest>(broker, cmb::mim::kServiceReplyId).mServiceChannel,
            "");
    }

    // The request has these fields, and then the reply channel.
    template <typename Answer, typename Request, typename... Fields>
    Answer ask(const cmb::mim::ChannelPtr& channel, const Fields&... fields) {
        // The answer and the semaphore are locals that the listener captures by reference. They
        // are declared before the subscriber so that it is destroyed first, and this function must
        // not return before the wait is over.
        Answer answer;
        cmb::hostinfra::Semaphore answered(0, "answered");
        const cmb::mim::ChannelPtr reply = mim().allocChannel("reply");
        // Listening has to begin before the request is shipped, or a quick answer could arrive
        // with nobody there to take it.
        const auto subscriber = mim().listen<Answer>(reply, [&](const Answer& message) {
            answer = message;
            answered.signal();
        });
        mim().ship(channel, Request::make(fields..., reply->id()));
        answered.wait();
        return answer;
    }

    cmb::streams::StreamStore streams;
    const cmb::mim::ChannelPtr broker = mim().allocChannel("broker");

private:
    static constexpr std::chrono::milliseconds kPollPeriod{10};

    void poll() {
        for (const auto& [name, stream] : streams) {
            // The cast to a reference throws std::bad_cast for a stream that cannot be run, so
            // everything put into the public map must also be an ITemporalRunnable.
            dynamic_cast<cmb::temporal::ITemporalRunnable&>(*stream).run(0);
        }
    }

    // Declared last and therefore destroyed first, while the streams that its callback walks still
    // exist.
    std::unique_ptr<cmb::async::IAsyncTimer> mPoll;
};

// Brings up the service on two links and reports startup progress once it has started. A default
// configuration is a temporary that is gone soon after construction, so nothing may hold on to a
// reference to it.
struct HsBusFollower {
    explicit HsBusFollower(const cmb::config::IArgumentElement& config = followerConfig())
        : service(cmb::hsnwm::HsNetworkManagementServiceMinCodeFactory::create(
              "network", node.mim(), node.log().syslog(), node.broker, node.timers(), node.streams, config)) {
        service->start();
        node.reportStartupProgress();
    }

    // The order of these members matters: the node refers to the links, and the service uses the
    // node's channels, timers and streams, so each is built after what it needs and destroyed
    // before it. The name "hsbus0" must also match NetworkManagementHsBusMuxStreamName in
    // followerConfig(), as multiplexers are stored under their link's name.
    cmb::hostinfra::link::HSBusLink managementLink{"hsbus0", CalHsBusOpen("hsbus0")};
    cmb::hostinfra::link::HSBusLink dataLink{"hsbus7", CalHsBusOpen("hsbus7")};
    MuxNode node{{&managementLink, &dataLink}};
    std::unique_ptr<cmb::async::IService> service;
};

}  // namespace test
