#pragma once

#include <cstdint>

namespace os {

// The numbers appear in fatal reports and log lines, so they do not change.
enum class Error : std::uint32_t {
    None = 0,
    NotOwner = 22401,
    ObjectDeleted = 24002,
    NotRunning = 24201,
    InInterrupt = 25006,
    WouldBlock = 25008,
    Overflow = 28101,
    WrongCore = 28206,
    KernelTask = 29007,
    InvalidSlot = 29120,
    NoSlotLeft = 29122,
    NoLocalStorage = 29123,
    Timeout = 29401,
};

}  // namespace os
