#include "fs/ftl/wear_counts.h"

#include <algorithm>
#include <limits>

#include "fs/ftl/block_table.h"

namespace fs::ftl {
namespace {

constexpr std::uint32_t kHalfRange = BlockStatus::kHighestWearDelta / 2;

struct Summary {
    std::uint32_t average;
    std::uint32_t spread;
};

Summary summarise(const std::vector<std::optional<std::uint32_t>>& counts, std::uint32_t averageOfNone) {
    std::uint64_t sum = 0;
    std::uint32_t known = 0;
    std::uint32_t lowest = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t highest = 0;
    for (const auto& count : counts) {
        if (count) {
            sum += *count;
            ++known;
            lowest = std::min(lowest, *count);
            highest = std::max(highest, *count);
        }
    }
    if (known == 0) {
        return {averageOfNone, 0};
    }
    return {static_cast<std::uint32_t>((sum + known / 2) / known), highest - lowest};
}

}  // namespace

std::vector<std::uint32_t> normaliseWear(std::vector<std::optional<std::uint32_t>> stored) {
    Summary summary = summarise(stored, 0);
    for (std::uint32_t tolerance = kHalfRange; summary.spread > BlockStatus::kHighestWearDelta; tolerance /= 2) {
        for (auto& count : stored) {
            if (count &&
                std::max(*count, summary.average) - std::min(*count, summary.average) > kHalfRange + tolerance) {
                count.reset();
            }
        }
        summary = summarise(stored, summary.average);
    }

    std::vector<std::uint32_t> counts;
    for (const auto& count : stored) {
        counts.push_back(count.value_or(summary.average));
    }
    return counts;
}

}  // namespace fs::ftl
