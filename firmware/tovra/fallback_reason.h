// Why the boot loader stays in fallback mode. It is published in the mDNS announcement.
#pragma once

#include <cstdint>

namespace tovra {

enum class FallbackReason : std::uint8_t {
    None = 0,  // Production and network boot.
    MountFailed = 1,
    BootCounterExhausted = 2,
    NoImage = 3,
    BootAcknowledged = 4,
    Unknown = 5,
};

}  // namespace tovra
