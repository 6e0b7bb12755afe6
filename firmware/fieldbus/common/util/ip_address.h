// IPv4 and IPv6 addresses and network masks as values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fieldbus::common::util {

// Four decimal numbers of 0 to 255 separated by dots; only numbers of two digits may begin with a zero.
[[nodiscard]] bool isValidIpV4string(const std::string& text);

// 4 or 16 bytes in network order. What is no address becomes 0.0.0.0.
class IpAddress {
public:
    static constexpr std::size_t kV4Size = 4;
    static constexpr std::size_t kV6Size = 16;

    // 0xC0A80001 is 192.168.0.1.
    explicit IpAddress(std::uint32_t value = 0);
    explicit IpAddress(const std::string& text);
    explicit IpAddress(const std::vector<std::uint8_t>& bytes);

    // Reads dotted IPv4 or hexadecimal IPv6 text, without embedded IPv4 or zone. False leaves `out` empty.
    static bool PToN(const std::string& text, std::vector<std::uint8_t>& out);

    [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return mBytes; }
    [[nodiscard]] bool isV4() const { return mBytes.size() == kV4Size; }
    [[nodiscard]] bool isUnspecified() const;

    bool operator==(const IpAddress&) const = default;

private:
    std::vector<std::uint8_t> mBytes;
};

// Byte by byte. Addresses of different families give `a`.
IpAddress operator|(const IpAddress& a, const IpAddress& b);
// Byte by byte. Addresses of different families give 0.0.0.0.
IpAddress operator&(const IpAddress& a, const IpAddress& b);

class IpNetMask {
public:
    explicit IpNetMask(std::uint8_t prefixLength) : mPrefixLength(prefixLength) {}
    // Counts the set bits, wherever they are.
    explicit IpNetMask(const IpAddress& mask);

    [[nodiscard]] std::uint8_t prefixLength() const { return mPrefixLength; }
    // Both give 0.0.0.0 for a prefix that is empty or too long for the family.
    [[nodiscard]] IpAddress getAsV4() const;
    [[nodiscard]] IpAddress getAsV6() const;

private:
    std::uint8_t mPrefixLength;
};

struct IpNetAddress {
    IpAddress address;
    IpNetMask mask;

    // The address is not all zeros, and the prefix is neither empty nor longer than the address.
    [[nodiscard]] bool isValid() const;
    [[nodiscard]] IpAddress getNetMaskAsIpAddress() const;
};

}  // namespace fieldbus::common::util
