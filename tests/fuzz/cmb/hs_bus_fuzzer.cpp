// Plays the neighbours of a node, through its multiplexer and its four management protocols, with a live reactor.
// The input is the node's role, then a list of steps: an action, a FID, a length, and that many bytes.
#include "tests/support/hs_bus_frames.h"
#include "tests/support/switched_node.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace cmb::hsnwm;
    constexpr std::array<CalHsBusPortId_t, 4> kPorts{0, 17, 18, 3};
    // The bits of the action. With protocol 0 the bytes are the whole frame.
    constexpr soc::Field kProtocol{3, 0};
    constexpr soc::Field kPort{5, 4};
    constexpr std::uint8_t kWaitForTimers = 0x40;

    cc::ByteReader steps({data, size});
    test::SwitchedNode node(static_cast<NodeRole>(steps.u8() % 6), 1, kCapabilityAgr,
                            {{SharedFidTopic::PD_POWER_BALANCE, {{soc::bit(22), 0}}}}, 0);
    const auto listener =
        node.node.openStream("link", {.srcFid = 20, .protocol = cmb::hostinfra::link::L3ProtocolId_t::Kermit9}, 200);

    while (steps.remaining() > 0) {
        const std::uint8_t action = steps.u8();
        const std::uint8_t fid = steps.u8();
        const cc::ByteView view = steps.take(steps.u8());
        if (!steps.ok()) {
            break;
        }
        const cc::Bytes bytes(view.begin(), view.end());
        const std::uint32_t protocol = kProtocol.of(action);
        node.hardware.enter(kPorts[kPort.of(action)], fid % 16,
                            protocol == 0 ? bytes : test::busFrame(fid, fid, protocol, bytes, true));
        threadSleep((action & kWaitForTimers) != 0 ? 110 : 10);
        node.node.log().takeLines();
    }
    test::settle();
    return 0;
}
