/*
 * Gives the Phy base a table of register values and computes register 31 from the current link.
 */
#include "sim/devices/micrel_phy.h"

namespace sim {
namespace {

constexpr unsigned kPhyControl = 31;
constexpr std::uint16_t kFullDuplex = 1 << 3;
constexpr std::uint16_t k10Mbit = 1 << 4;
constexpr std::uint16_t k100Mbit = 1 << 5;
constexpr std::uint16_t k1000Mbit = 1 << 6;

}  // namespace

MicrelPhy::MicrelPhy(Machine& machine, unsigned address)
    : Phy(machine, address, {{0, 0x1140}, {1, 0x7949}, {2, 0x0022}, {3, 0x1622}, {4, 0x01E1}, {9, 0x0300}}) {}

std::optional<std::uint16_t> MicrelPhy::readVendor(unsigned reg) {
    const auto mode = link();
    if (reg != kPhyControl || !mode) {
        return std::nullopt;
    }
    const std::uint16_t slow = mode->megabits == 100 ? k100Mbit : k10Mbit;
    // A 1000 Mbit full-duplex link gives 0x40 | 0x08 = 0x48. A speed other than 1000 or 100 counts
    // as 10 Mbit.
    return (mode->megabits == 1000 ? k1000Mbit : slow) | (mode->fullDuplex ? kFullDuplex : 0);
}

}  // namespace sim
