// What `init_system` settles for the whole run. Written on the start-up task only, and read afterwards without a lock.
#pragma once

#include <cstdint>

namespace zelt {

enum class security_mode_t : std::uint8_t {
    software = 0,  ///< No secure element: the key store is protected by built-in keys only.
    hardware = 1,  ///< The key store is bound to this board; any release still boots.
    enforced = 2,  ///< Only a release that a trusted root authorises as system firmware boots.
};

inline security_mode_t security_mode = security_mode_t::hardware;

/// Set once the system key store exists.
inline bool initialized = false;

[[nodiscard]] inline bool is_enforced() {
    return security_mode == security_mode_t::enforced;
}

}  // namespace zelt
