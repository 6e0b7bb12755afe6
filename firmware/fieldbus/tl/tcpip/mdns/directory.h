// What the host announces on all of its interfaces: its name and up to four DNS-SD services.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "cc/bytes.h"

namespace fieldbus::tl::tcpip::mdns {

inline constexpr std::size_t kMaxServices = 4;
inline constexpr std::size_t kMaxTxtSize = 500;

// Fills the TXT buffer for the named interface and answers the length used, or 0 to keep the length.
using TxtCallback = std::function<unsigned(cc::ByteSpan buffer, const std::string& interfaceName)>;

struct Service {
    std::string instance;
    std::string type;  // Such as "_http._tcp".
    std::uint16_t port = 0;
    std::array<std::uint8_t, kMaxTxtSize> txt{};
    std::size_t txtLength = 0;
    TxtCallback refreshTxt;
};

struct Directory {
    // The errno of a service type that ends in neither "._tcp" nor "._udp".
    static constexpr int kUnknownProtocol = 325;

    // An empty instance name stands for the host's. Null when all slots are taken, and with errno set: EINVAL for a
    // bad port, text or type and for a type that is there already, kUnknownProtocol, ENXIO without a host name.
    Service* add(cc::ByteView txt, const std::string& instance, const std::string& type, int port);
    // The slot of a service that `add` gave, or nothing for any other pointer.
    [[nodiscard]] std::optional<std::size_t> slotOf(const void* service) const;

    std::string hostName;
    std::array<std::optional<Service>, kMaxServices> services;
};

}  // namespace fieldbus::tl::tcpip::mdns
