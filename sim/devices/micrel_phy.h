// The Micrel gigabit PHY.
#pragma once

#include "sim/devices/phy.h"

namespace sim {

class MicrelPhy final : public Phy {
public:
    MicrelPhy(Machine& machine, unsigned address);

private:
    std::optional<std::uint16_t> readVendor(unsigned reg) override;
};

}  // namespace sim
