// What the reset code leaves behind, and what `main` does to the processor before the kernel starts.
#pragma once

#include <cstdint>

extern "C" {
// Not 0 when the loader left the L2 cache running.
extern std::uint32_t l2EnabledAtReset;
// Where the parked core 1 goes on at its next event.
extern volatile std::uint32_t core1EntryMailbox;
}

// Sets up and enables the L2 cache, unless the loader has done so.
void l2CacheSetup();

// Sends the parked core 1 to that address.
void releaseCore1To(std::uint32_t address);
// Hands core 1 back to the boot ROM's wait loop, from which the loaded firmware can start it.
void returnCore1ToBootRom();
