// Natively, registers are served by the attached host::Bus, and pointers are mapped into 32-bit bus addresses.
#pragma once

#include <cstdint>

namespace soc {

// The first 256 MiB are memory, as on the board. For any other pointer, bus addresses are consecutive for 12 MiB.
std::uint32_t busAddress(const volatile void* pointer);
void* pointerAt(std::uint32_t address);

std::uint32_t read32(std::uint32_t address);
void write32(std::uint32_t address, std::uint32_t value);

}  // namespace soc
