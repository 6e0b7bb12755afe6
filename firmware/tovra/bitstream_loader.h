#pragma once

#include <cstdint>

// Resets the programmable logic and configures it with a verified bitstream, reporting each step on the console.
// False when the logic is not configured afterwards. Every wait has a limit. One task at a time may call it.
bool PcapLoadBitstream(std::uint32_t* bitstream, std::uint32_t words);
