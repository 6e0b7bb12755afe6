// Plays the peers of a follower route and of a master route on one node, with a live reactor.
// The input is a list of steps: an action, a 16-bit length, and that many bytes.
#include <array>

#include "cmb/mim/availability_server.h"
#include "tests/support/mim_node.h"
#include "tests/support/pdu_wire.h"

namespace {

using namespace cmb::mim;

// Bit 0 of the action byte chooses the peer.
enum class Action { Send, SendAndSettle, Wait, StreamError, RefuseWrites, FailWrites, TakeWrites, ShipLocally };

void act(Action action, test::PduWire& wire, IMim& mim, cc::ByteView bytes) {
    switch (action) {
        case Action::Send: wire.send({bytes.begin(), bytes.end()}); return;
        case Action::SendAndSettle: wire.send({bytes.begin(), bytes.end()}); break;
        case Action::Wait: threadSleep(test::MimNode::kRouteTimeout.count()); break;
        case Action::StreamError: wire.raiseError(); break;
        case Action::RefuseWrites: wire.writes = test::PduWire::Writes::Refused; break;
        case Action::FailWrites: wire.writes = test::PduWire::Writes::Failing; break;
        case Action::TakeWrites: wire.writes = test::PduWire::Writes::Taken; break;
        case Action::ShipLocally:
            test::settle();
            mim.ship(mim.allocChannel(5, ""), UintMessage::make(1));
            break;
    }
    test::settle();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::array<test::PduWire, 2> wires;
    test::MimNode node({.logLevel = 0});
    IMim& mim = node.mim();
    const AvailabilityNegotiationServer server("server", mim, node.logger(), 112, 112, MsgServiceRequest<void>(),
                                               MsgServiceChannel<void>(), [] { return true; });
    node.onReactor([&] {
        const ChannelPtr nodeAdr = mim.allocChannel("node");
        mim.registerMimRouteFollower({0, 1}, nodeAdr, wires[0].open(mim), false, [](auto&&...) {});
        mim.registerMimRouteMaster({0, 2}, {30000000, 30000005}, nodeAdr, wires[1].open(mim), false, [](auto&&...) {});
    });

    for (cc::ByteReader steps({data, size}); steps.remaining() > 0;) {
        const auto action = steps.le<std::uint8_t>();
        const cc::ByteView bytes = steps.take(steps.le<std::uint16_t>());
        if (!steps.ok()) {
            break;
        }
        act(static_cast<Action>(action / 2 % 8), wires[action % 2], mim, bytes);
        node.log().takeLines();
    }
    test::settle();
    return 0;
}
