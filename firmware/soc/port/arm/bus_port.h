// On the board the address map is flat: a pointer is a bus address.
#pragma once

#include <cstdint>

namespace soc {

inline std::uint32_t busAddress(const volatile void* pointer) {
    return reinterpret_cast<std::uint32_t>(pointer);
}

inline void* pointerAt(std::uint32_t address) {
    return reinterpret_cast<void*>(address);
}

inline std::uint32_t read32(std::uint32_t address) {
    return *static_cast<volatile std::uint32_t*>(pointerAt(address));
}

inline void write32(std::uint32_t address, std::uint32_t value) {
    *static_cast<volatile std::uint32_t*>(pointerAt(address)) = value;
}

}  // namespace soc
