// The serial NOR flash chips that the board can be fitted with.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace sim {

struct NorPart {
    // Whose registers and commands it has.
    enum class Dialect { Macronix, ErrorBits, Issi, Winbond };

    // How long the chip is busy, as its datasheet gives the typical times.
    struct Timing {
        // A program of n bytes takes firstByte + (n - 1) * nextByte, but never longer than a whole page of 256 bytes.
        std::chrono::nanoseconds firstByte{};
        std::chrono::nanoseconds nextByte{};
        std::chrono::nanoseconds page{};
        std::chrono::nanoseconds block{};  // erasing 64 KiB
        std::chrono::nanoseconds chip{};   // erasing all of it
        std::chrono::nanoseconds registerWrite{};

        [[nodiscard]] std::chrono::nanoseconds program(std::size_t bytes) const;
    };

    std::string_view name;
    std::array<std::uint8_t, 3> identifier;
    Dialect dialect;
    Timing typical;

    [[nodiscard]] std::uint32_t size() const { return std::uint32_t{1} << identifier[2]; }
};

// All that the firmware is meant to know.
[[nodiscard]] std::span<const NorPart> norParts();

// One of those, or "foreign128": a chip of 16 MiB from a maker that the firmware has never heard of.
[[nodiscard]] std::optional<NorPart> findNorPart(std::string_view name);

}  // namespace sim
