// The TI 10/100 Mbit/s PHY, with its self-test and its cable measurement.
#pragma once

#include <vector>

#include "sim/devices/phy.h"

namespace sim {

class TiPhy final : public Phy {
public:
    struct Echo {
        std::uint8_t location;
        bool negative;  // From a short circuit.
    };

    TiPhy(Machine& machine, unsigned address);

    // What the next cable measurement finds, at most ten.
    std::vector<Echo> echoes;
    // What a running self-test has counted.
    std::uint8_t selfTestErrors = 0;

private:
    std::optional<std::uint16_t> readVendor(unsigned reg) override;
    void vendorWritten(unsigned reg, std::uint16_t value) override;

    [[nodiscard]] std::uint16_t phyStatus() const;
    void measureCable();

    Time mMeasurementEnds{};
};

}  // namespace sim
