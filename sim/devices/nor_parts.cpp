#include "sim/devices/nor_parts.h"

#include <algorithm>

namespace sim {
namespace {

using enum NorPart::Dialect;

constexpr NorPart kParts[] = {
    {"mx25l3233", {0xC2, 0x20, 0x16}, Macronix},     {"mx25l6433", {0xC2, 0x20, 0x17}, Macronix},
    {"mx25l128", {0xC2, 0x20, 0x18}, Macronix},      {"mx25l256", {0xC2, 0x20, 0x19}, Macronix},
    {"errorbits128", {0x01, 0x20, 0x18}, ErrorBits}, {"is25lp128", {0x9D, 0x60, 0x18}, Issi},
    {"is25lp256", {0x9D, 0x60, 0x19}, Issi},         {"w25q128", {0xEF, 0x40, 0x18}, Winbond},
    {"w25q256", {0xEF, 0x40, 0x19}, Winbond},        {"foreign128", {0x5A, 0x40, 0x18}, Winbond},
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
