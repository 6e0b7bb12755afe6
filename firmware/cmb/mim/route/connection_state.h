// The state of a route, as it is reported to its owner and sent to other nodes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <tuple>

namespace cmb::mim {

struct NodeConnectionState {
    enum EnumType : std::uint32_t { NOT_CONNECTED, ESTABLISHING, CONNECTED, DISCONNECTED, TIMEOUT, POOL_BAD_ALLOC };

    static auto fields(auto& self) { return std::tie(self.state); }

    static std::string str(EnumType value) {
        constexpr std::array kNames{"NOT_CONNECTED", "ESTABLISHING", "CONNECTED",
                                    "DISCONNECTED",  "TIMEOUT",      "POOL_BAD_ALLOC"};
        return value < kNames.size() ? kNames[value] : "Unknown State: " + std::to_string(value);
    }

    // NOLINTNEXTLINE(google-explicit-constructor): it stands for its enumerators.
    constexpr NodeConnectionState(EnumType value = NOT_CONNECTED) : state(value) {}

    [[nodiscard]] std::string str() const { return str(state); }
    bool operator==(const NodeConnectionState&) const = default;

    EnumType state;
};

}  // namespace cmb::mim
