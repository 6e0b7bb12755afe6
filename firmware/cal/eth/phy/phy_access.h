// Access to the clause-22 registers of the PHYs on an MDIO bus.
#pragma once

#include <cstdint>

namespace cal {

// Both operations answer false when the bus is busy or the transfer does not finish.
class IPhyAccess {
public:
    virtual ~IPhyAccess() = default;

    virtual bool phyWrite(std::uint32_t phyAddress, std::uint32_t reg, std::uint16_t value) = 0;
    virtual bool phyRead(std::uint32_t phyAddress, std::uint32_t reg, std::uint16_t* value) = 0;
};

}  // namespace cal
