// How often the installed firmware may still be started without confirming that it came up. The boot loader only counts
// down; the firmware, or an update, sets the count up again. See docs/boot-counter.md.
#pragma once

#include <cstdint>
#include <optional>

namespace tovra {

// A missing or corrupt file counts as 5. Nothing when the file is there but cannot be read.
[[nodiscard]] std::optional<std::uint16_t> readBootCounter();

// False when the count may not be on flash; the failure is logged.
[[nodiscard]] bool writeBootCounter(std::uint16_t count);

}  // namespace tovra
