// The values that production writes into the EEPROM: typed entries under 32-bit identifiers, in the "tbdm" blocks of
// partition 0 (docs/eeprom.md). Only the start-up sequence uses this; faults are reported on standard output.
#pragma once

#include "cal/eeprom/eeprom_interface.h"

// Holds any block of the controller EEPROM.
constexpr std::uint32_t kIdentityBufferSize = 16384;

// Sets the EEPROM in which values are looked up, deleting the one before. Null clears it.
void CalEepromSetStorage(std::unique_ptr<cal::IEeprom> storage);

// Reads a block and checks its size and CRC. On success its data lie at the start of `buffer`.
[[nodiscard]] bool calEepromContentCheck(cal::IBlock& block, cc::ByteSpan buffer);

// Copies `length` bytes of the first usable entry under `id`, whatever its type, and answers 1. Answers 0, with `out`
// untouched, when there is no EEPROM, no such entry, or the bytes would not lie inside its block.
[[nodiscard]] int CalEepromGetValueById(std::uint32_t id, void* out, std::uint32_t length);
