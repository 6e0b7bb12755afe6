// IPv4 and MAC addresses in the forms that the stack and the EEPROM use.
//
// Throughout fieldbus/, an IPv4 address in a 32-bit word is in network order: its first byte is the word's lowest.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace fieldbus::common::util {

// The word of the address a.b.c.d.
constexpr std::uint32_t ipv4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    return std::uint32_t{a} | std::uint32_t{b} << 8U | std::uint32_t{c} << 16U | std::uint32_t{d} << 24U;
}

struct FieldbusUtil {
    // Dotted text; without networkOrder the word's highest byte comes first.
    [[nodiscard]] static std::string toIpString(std::uint32_t value, bool networkOrder = true);

    // The word of a dotted text, or nothing when it is no IPv4 address.
    [[nodiscard]] static std::optional<std::uint32_t> fromIpString(const std::string& text);

    // Reads six hexadecimal fields separated by ':' or '-' into six bytes. False for any other text, which may leave
    // some of the bytes written, and for the all-zero address.
    [[nodiscard]] static bool sscanMac(const std::string& text, std::uint8_t* mac);
};

}  // namespace fieldbus::common::util
