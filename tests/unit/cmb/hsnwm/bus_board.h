// The models of the HS-bus blocks on a native machine, with the test at the other end of the link.
#pragma once

#include <utility>

#include "cal/hsbus/port.h"
#include "cal/hsbus/switch.h"
#include "cal/kernel/os.h"
#include "sim/devices/hs_bus_fabric.h"
#include "sim/native/native_machine.h"
#include "soc/cpu.h"
#include "tests/support/hs_bus_frames.h"

namespace test {

struct BusBoard {
    static constexpr std::uint32_t kLinkDelay = 70;

    // Without network management: every frame from the link goes to DMA channel 7, and every other to the link.
    void routeEverything() {
        CalHsBusPort port;
        port.setSpeed(CalHsBusPort::Speed::Mbit200);
        port.enable();
        CalHsBusSwitch tables;
        for (std::uint16_t fid = 0; tables.setForwardMask(fid, 0x00400001) && tables.setFidDecoder(fid, 22, 7); ++fid) {
        }
    }

    void receive(const cc::Bytes& frame) {
        const soc::InterruptMask lock;
        fabric.receive(frame);
    }

    // What leaves the board from the last call until that time has passed.
    std::vector<cc::Bytes> sentWithin(std::uint32_t milliseconds) {
        threadSleep(milliseconds);
        return std::exchange(sent, {});
    }

    sim::NativeMachine machine;
    std::vector<cc::Bytes> sent;
    std::uint32_t lastArrivalOnFid5 = 0;
    sim::HsBusFabric fabric{machine, kLinkDelay, [this](const cc::Bytes& frame, std::uint32_t arrival) {
                                sent.push_back(frame);
                                lastArrivalOnFid5 = sim::destinationOf(frame) == 5 ? arrival : lastArrivalOnFid5;
                            }};
};

}  // namespace test
