// The supply of the chips that a power cut can catch in the middle of a change. It counts the programs and erases of
// the flash chips and the page writes of the EEPROM together, in the order in which they begin, and fails during one.
#pragma once

#include <cstdint>

namespace sim {

struct PowerSupply {
    std::uint64_t operations = 0;
    std::uint64_t cutAt = 0;  // the first operation is 1; 0 for never

    // Counts one operation: true when the power fails during it.
    bool failsDuring() { return ++operations == cutAt; }
};

}  // namespace sim
