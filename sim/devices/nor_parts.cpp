#include "sim/devices/nor_parts.h"

#include <algorithm>

namespace sim {
namespace {

using namespace std::chrono_literals;
using enum NorPart::Dialect;

// Each part's times are the typical page program (tPP), 64-KiB block erase (tBE), chip erase (tCE) and status register
// write (tW) in the AC characteristics of the datasheet named above it.
constexpr NorPart kParts[] = {
    // The MX25L3233F datasheet
    {"mx25l3233", {0xC2, 0x20, 0x16}, Macronix, {500us, 250ms, 12s, 10ms}},
    // The MX25L6433F datasheet
    {"mx25l6433", {0xC2, 0x20, 0x17}, Macronix, {500us, 250ms, 20s, 10ms}},
    // The MX25L12833F datasheet
    {"mx25l128", {0xC2, 0x20, 0x18}, Macronix, {500us, 250ms, 40s, 10ms}},
    // The MX25L25633F datasheet
    {"mx25l256", {0xC2, 0x20, 0x19}, Macronix, {500us, 350ms, 80s, 10ms}},
    // The 128-Mbit part of uniform 64-KiB sectors with this identifier (page of 256 bytes); tW is that of its
    // register write command, which writes the configuration register too.
    {"errorbits128", {0x01, 0x20, 0x18}, ErrorBits, {250us, 130ms, 33s, 140ms}},
    // The IS25LP128 datasheet
    {"is25lp128", {0x9D, 0x60, 0x18}, Issi, {200us, 150ms, 45s, 2ms}},
    // The IS25LP256D datasheet
    {"is25lp256", {0x9D, 0x60, 0x19}, Issi, {200us, 150ms, 90s, 2ms}},
    // The W25Q128JV datasheet
    {"w25q128", {0xEF, 0x40, 0x18}, Winbond, {400us, 150ms, 40s, 10ms}},
    // The W25Q256JV datasheet
    {"w25q256", {0xEF, 0x40, 0x19}, Winbond, {400us, 150ms, 80s, 10ms}},
    // A maker that the firmware does not know, here with the times of the W25Q128JV.
    {"foreign128", {0x5A, 0x40, 0x18}, Winbond, {400us, 150ms, 40s, 10ms}},
};

}  // namespace

std::span<const NorPart> norParts() {
    return std::span(kParts).first(std::size(kParts) - 1);
}

std::optional<NorPart> findNorPart(std::string_view name) {
    const auto* part = std::ranges::find(kParts, name, &NorPart::name);
    return part != std::end(kParts) ? std::optional(*part) : std::nullopt;
}

}  // namespace sim
