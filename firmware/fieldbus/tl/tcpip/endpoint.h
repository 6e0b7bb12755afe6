// One end of a UDP or TCP conversation.
#pragma once

#include <cstdint>

namespace fieldbus::tl::tcpip {

struct Endpoint {
    std::uint32_t address = 0;  // In network order; 0 is any address.
    std::uint16_t port = 0;

    bool operator==(const Endpoint&) const = default;
};

}  // namespace fieldbus::tl::tcpip
