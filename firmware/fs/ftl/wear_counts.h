#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace fs::ftl {

// Gives every block a believable wear count: the average stands in for those that are unknown or far from the rest.
[[nodiscard]] std::vector<std::uint32_t> normaliseWear(std::vector<std::optional<std::uint32_t>> stored);

}  // namespace fs::ftl
