#include "sim/devices/hs_bus_fabric.h"

namespace sim {

HsBusFabric::HsBusFabric(Machine& machine, std::uint32_t linkDelay, Link link)
    : dma(machine,
          [this](HsBusFrame frame) {
              bridge.countFromProcessor();
              hsBusSwitch.forward(HsBusSwitch::kBridge, std::move(frame));
          }),
      bridge(machine),
      hsBusSwitch(machine,
                  [this](auto egress, auto ingress, std::uint32_t decoderValue, const HsBusFrame& frame) {
                      if (egress == HsBusSwitch::kBridge) {
                          toProcessor(ingress, decoderValue, frame);
                      } else {
                          toLink(frame);
                      }
                  }),
      port(machine),
      time(machine, linkDelay),
      mLink(std::move(link)) {}

void HsBusFabric::receive(HsBusFrame frame) {
    if (!port.isEnabled()) {
        return;
    }
    frame.resize((frame.size() + 3) / 4 * 4);
    if (port.stamps(frame)) {
        port.stampArrival(time.localTime());
    }
    hsBusSwitch.forward(HsBusSwitch::kUp, std::move(frame));
}

void HsBusFabric::toProcessor(HsBusSwitch::Port ingress, std::uint32_t decoderValue, const HsBusFrame& frame) {
    constexpr unsigned kPortCodePosition = 18;
    constexpr std::uint32_t kChannelBits = 7;
    bridge.countToProcessor();
    dma.receive(decoderValue & kChannelBits, ingress << kPortCodePosition, frame);
}

void HsBusFabric::toLink(const HsBusFrame& frame) {
    if (!port.isEnabled()) {
        return;
    }
    if (port.stamps(frame)) {
        if (wrapsAtStamps) {
            time.wrapNow();
        }
        port.stampDeparture(time.localTime());
    }
    mLink(frame, time.arrivalTime());
}

}  // namespace sim
