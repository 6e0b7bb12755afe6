// Any datagram, in each state of the responder and from both kinds of sender. What it answers must be well-formed.
#include <cstdlib>

#include "fieldbus/tl/tcpip/mdns/responder.h"

using namespace fieldbus::tl::tcpip;
using namespace std::chrono_literals;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mdns::Directory directory;
    directory.hostName = "card";
    directory.add(cc::Bytes(499, 1), "Card", "_ludrin._tcp", 2020);
    directory.add(cc::Bytes(500, 1), std::string(70, 'n'), "_other._udp", 1);
    mdns::Responder responder(directory, "X0", 1, [](cc::ByteView message, Endpoint /*destination*/) {
        if (!mdns::Message::decode(message)) {
            std::abort();
        }
    });

    mdns::Responder::Time now{};
    responder.start(0x0101FEA9, now);
    for (const int port : {5353, 40000, 5353}) {
        responder.receive({data, size}, {0x0202FEA9, static_cast<std::uint16_t>(port)}, now);
        for (int step = 0; step < 5; ++step) {
            responder.poll(now += 1s);
        }
    }
    return 0;
}
