// The PHY registers that IEEE 802.3 clause 22 defines.
#pragma once

#include <cstdint>

namespace cal::mii {

inline constexpr std::uint32_t kLastAddress = 31;

inline constexpr std::uint16_t kControl = 0;
inline constexpr std::uint16_t kStatus = 1;
inline constexpr std::uint16_t kIdentifier1 = 2;
inline constexpr std::uint16_t kIdentifier2 = 3;
inline constexpr std::uint16_t kAdvertisement = 4;
inline constexpr std::uint16_t kPartnerAbility = 5;
inline constexpr std::uint16_t kExpansion = 6;
inline constexpr std::uint16_t kGigabitControl = 9;
inline constexpr std::uint16_t kIndirectControl = 13;
inline constexpr std::uint16_t kIndirectData = 14;

namespace control {
inline constexpr std::uint16_t kSpeed1000 = 0x0040;
inline constexpr std::uint16_t kFullDuplex = 0x0100;
inline constexpr std::uint16_t kRestartNegotiation = 0x0200;
inline constexpr std::uint16_t kIsolate = 0x0400;
inline constexpr std::uint16_t kPowerDown = 0x0800;
inline constexpr std::uint16_t kNegotiate = 0x1000;
inline constexpr std::uint16_t kSpeed100 = 0x2000;
inline constexpr std::uint16_t kLoopback = 0x4000;
inline constexpr std::uint16_t kReset = 0x8000;
}  // namespace control

namespace status {
inline constexpr std::uint16_t kLinkUp = 0x0004;
inline constexpr std::uint16_t kCanNegotiate = 0x0008;
inline constexpr std::uint16_t kNegotiationComplete = 0x0020;
inline constexpr std::uint16_t kCan10Half = 0x0800;
inline constexpr std::uint16_t kCan10Full = 0x1000;
// The four 10 and 100 Mbit/s abilities lie this many bits above their places in the advertisement.
inline constexpr unsigned kAbilityShift = 6;
}  // namespace status

namespace ability {
inline constexpr std::uint16_t kSelectorField = 0x001F;
inline constexpr std::uint16_t kSelectorIeee = 0x0001;
inline constexpr std::uint16_t k10Half = 0x0020;
inline constexpr std::uint16_t k10Full = 0x0040;
inline constexpr std::uint16_t k100Half = 0x0080;
inline constexpr std::uint16_t k100Full = 0x0100;
inline constexpr std::uint16_t kAllModes = k10Half | k10Full | k100Half | k100Full;
inline constexpr std::uint16_t kBothPauseModes = 0x0C00;
}  // namespace ability

namespace expansion {
inline constexpr std::uint16_t kPartnerNegotiates = 0x0001;
}  // namespace expansion

namespace gigabit {
inline constexpr std::uint16_t kHalf = 0x0100;
inline constexpr std::uint16_t kFull = 0x0200;
}  // namespace gigabit

namespace indirect {
inline constexpr std::uint16_t kSelectAddress = 0x001F;
inline constexpr std::uint16_t kSelectData = 0x401F;
}  // namespace indirect

// `bits` when the condition holds, else none.
constexpr std::uint16_t bitsIf(bool condition, std::uint16_t bits) {
    return condition ? bits : std::uint16_t{0};
}

}  // namespace cal::mii
