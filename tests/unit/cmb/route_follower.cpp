// A node with a follower route on its standard streams, for tests/system/test_middleware_route.py.
//
// A PDU has a 32-bit length before it. Each one that comes in is answered by all that the node then sends, and an empty
// one to end the turn. An empty PDU from the host lets one route time-out pass.
#include <cstdio>

#include "cal/kernel/kernel_start.h"
#include "cmb/mim/availability_server.h"
#include "tests/support/mim_node.h"
#include "tests/support/pdu_wire.h"

namespace {

using namespace cmb::mim;

constexpr std::uint32_t kBroker = 112;
constexpr std::uint32_t kCounted = 280;

bool readPdu(cc::Bytes& pdu) {
    std::array<std::uint8_t, 4> length{};
    if (std::fread(length.data(), length.size(), 1, stdin) != 1) {
        return false;
    }
    pdu.resize(cc::loadLe<std::uint32_t>(length));
    return pdu.empty() || std::fread(pdu.data(), pdu.size(), 1, stdin) == 1;
}

void writePdu(const cc::Bytes& pdu) {
    cc::Bytes framed(sizeof(std::uint32_t));
    cc::storeLe(framed, static_cast<std::uint32_t>(pdu.size()));
    framed.insert(framed.end(), pdu.begin(), pdu.end());
    std::fwrite(framed.data(), framed.size(), 1, stdout);
    std::fflush(stdout);
}

}  // namespace

int main() {
    cal::startKernel();
    test::PduWire wire;
    test::MimNode node;
    IMim& mim = node.mim();

    // The service counts on from each number that it gets, and subscribes to the channel of that number.
    const ChannelPtr service = mim.allocChannel("service");
    std::unique_ptr<ISubscriber> requested;
    const auto counter = mim.registerAndListen<UintMessage>(service, [&](const UintMessage& message) {
        requested = mim.listen<void>(mim.allocChannel(message.value, ""), [] {});
        mim.ship(mim.allocChannel(kCounted, ""), UintMessage::make(message.value + 1));
    });
    AvailabilityNegotiationServer server("server", mim, node.logger(), kBroker, service->id(),
                                         MsgServiceRequest<void>(), MsgServiceChannel<void>());

    std::unique_ptr<MimRouteHandle> route;
    const auto onState = [&](const cmb::Uid&, const ChannelPtr&, const ChannelPtr&, NodeConnectionState state) {
        if (state == NodeConnectionState::CONNECTED) {
            server.setReady();
        }
    };
    node.onReactor([&] { route = mim.registerMimRouteFollower({0, 1}, service, wire.open(mim), false, onState); });

    for (cc::Bytes pdu; readPdu(pdu); writePdu({})) {
        if (pdu.empty()) {
            threadSleep(test::MimNode::kRouteTimeout.count());
        } else {
            wire.send(pdu);
        }
        test::settle();
        for (const cc::Bytes& written : wire.takeWritten()) {
            writePdu(written);
        }
    }
    route = nullptr;
}
