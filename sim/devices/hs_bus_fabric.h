// The five HS-bus blocks as the design connects them:
//
//     link <--> port <--> switch <--> bridge <--> DMA <--> memory
//                 \-- time
#pragma once

#include "sim/devices/hs_bus_dma.h"
#include "sim/devices/hs_bus_port.h"
#include "sim/devices/hs_bus_switch.h"

namespace sim {

class HsBusFabric {
public:
    // With the bus clock at which the frame reaches the link's other end.
    using Link = std::function<void(const HsBusFrame& frame, std::uint32_t arrivalTime)>;

    // `linkDelay` is in counts of the bus clock.
    HsBusFabric(Machine& machine, std::uint32_t linkDelay, Link link);

    // From the link.
    void receive(HsBusFrame frame);

    HsBusDma dma;
    HsBusBridge bridge;
    HsBusSwitch hsBusSwitch;
    HsBusPort port;
    HsBusTime time;
    // A fault: the bus clock wraps while each stamped frame is on the link.
    bool wrapsAtStamps = false;

private:
    void toProcessor(HsBusSwitch::Port ingress, std::uint32_t decoderValue, const HsBusFrame& frame);
    void toLink(const HsBusFrame& frame);

    Link mLink;
};

}  // namespace sim
