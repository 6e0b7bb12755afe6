// The HS-bus blocks, from the settings "hsbus", with their link on the local socket "run/bus"
// (docs/hs-bus-hardware.md). The link is down while no host listens there.
#pragma once

#include <random>

#include "sim/board/settings.h"
#include "sim/devices/hs_bus_fabric.h"

namespace sim {

class HsBusParts {
public:
    HsBusParts(Machine& machine, const Settings& settings);

    // One line for the notes.
    [[nodiscard]] std::string summary() const;

private:
    void removeBlock(const std::string& name);
    void jamNowAndThen(std::uint64_t percent);
    void connect();
    void disconnect();
    void send(const HsBusFrame& frame, std::uint32_t arrivalTime);
    void receive();
    [[nodiscard]] bool hostHasGone() const;

    Machine& mMachine;
    HsBusFabric mFabric;
    std::string mPath;
    bool mHostSendsSync;
    int mSocket = -1;
    Alarm mRetry;
    std::minstd_rand mRandom;
};

}  // namespace sim
