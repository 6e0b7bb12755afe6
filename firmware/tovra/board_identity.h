// Who this board is, as production wrote it into the controller EEPROM.
#pragma once

#include <array>
#include <cstdint>

namespace tovra {

// A value that the EEPROM does not give stays zero.
struct BoardIdentity {
    std::uint8_t starPortsAvailable = 0;
    std::uint16_t hsBusDownLinkSpeed = 0;
    // The MAC address as text. Always terminated, but not checked otherwise.
    std::array<char, 18> mac0{};
    std::array<std::uint8_t, 12> nodeUid{};
};

// Brings up both I2C controllers, reads the values and prints them. A missing, damaged or unreachable EEPROM is
// reported on the console and does not stop the boot. Called once, before any other task is started.
void readBoardIdentity();

const BoardIdentity& boardIdentity();

}  // namespace tovra
