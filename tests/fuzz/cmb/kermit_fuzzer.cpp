// A peer sends any chunks, and any packets with a sound check, to both directions of a Kermit stream.
#include "tests/support/kermit_end.h"

namespace {

enum class Action { Chunks, Packet, Write, Wait };

void act(Action action, test::KermitEnd& end, test::PduWire& wire, cc::ByteView bytes) {
    cc::ByteReader fields(bytes);
    const auto type = static_cast<char>(fields.u8());
    const int sequence = fields.u8();
    switch (action) {
        case Action::Chunks: test::KermitWires::sendInChunks(wire, bytes); break;
        case Action::Packet:
            test::KermitWires::sendInChunks(wire, test::kermitPacket(type, sequence, cc::asText(fields.rest())));
            break;
        case Action::Write: end.write(bytes); break;
        case Action::Wait: threadSleep(test::KermitWires::kTimeout.count()); break;
    }
    test::settle();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    test::MimNode node({.logLevel = 0});
    test::KermitEnd end(node, 2);
    for (cc::ByteReader steps({data, size}); steps.remaining() > 0;) {
        const auto action = steps.u8();
        const cc::ByteView bytes = steps.take(steps.le<std::uint16_t>());
        act(static_cast<Action>(action / 2 % 4), end, action % 2 == 0 ? end.rx : end.tx, bytes);
        if (!steps.ok()) {
            break;
        }
        node.log().takeLines();
    }
    // It throws if a PDU has outgrown a route's frame.
    end.readAll();
    return 0;
}
