// Finds the Nth link of a singly linked chain of blocks or clusters without always walking from its start.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace fs {

class ChainWalker {
public:
    // Gives the successor of a link, and throws Failure where the chain has none.
    using Next = std::function<std::uint32_t(std::uint32_t link)>;

    explicit ChainWalker(Next next) : mNext(std::move(next)) {}

    // `index` is below `length`, the number of links in the chain that begins with `first`.
    [[nodiscard]] std::uint32_t linkAt(std::uint32_t index, std::uint32_t first, std::uint32_t length);

    // To be called when the chain has lost links.
    void forget() { mKnown.fill(std::nullopt); }

private:
    struct Point {
        std::uint32_t index;
        std::uint32_t link;
    };

    static constexpr std::size_t kCheckpoints = 10;
    static constexpr std::size_t kCurrent = kCheckpoints;
    static constexpr std::size_t kRemembered = kCheckpoints + 1;

    [[nodiscard]] Point nearestBefore(std::uint32_t index, Point start) const;

    Next mNext;
    // Evenly spaced checkpoints, then where the last walk ended, then where the last jump left.
    std::array<std::optional<Point>, kCheckpoints + 2> mKnown;
};

}  // namespace fs
