/*
 * Walks a chain from the nearest known point at or before the wanted index, and records new points
 * on the way.
 */
#include "fs/volume/chain_walker.h"

namespace fs {

std::uint32_t ChainWalker::linkAt(std::uint32_t index, std::uint32_t first, std::uint32_t length) {
    std::optional<Point>& current = mKnown[kCurrent];
    // The subtraction is unsigned: a step backwards wraps to a huge number and so counts as a
    // jump.
    const bool sequential = current && index - current->index <= 1;
    Point point = sequential ? *current : nearestBefore(index, {0, first});
    if (!sequential) {
        mKnown[kRemembered] = current;
    }

    // A length of 110 gives a spacing of 10 and checkpoints at 10, 20 .. 100. Below 11 links the
    // spacing is 0, and none are recorded.
    const auto spacing = static_cast<std::uint32_t>(length / (kCheckpoints + 1));
    std::size_t checkpoint = spacing == 0 ? kCheckpoints : point.index / spacing;
    while (point.index < index) {
        point = {point.index + 1, mNext(point.link)};
        if (checkpoint < kCheckpoints && point.index == (checkpoint + 1) * spacing) {
            mKnown[checkpoint++] = point;
        }
    }
    current = point;
    return point.link;
}

ChainWalker::Point ChainWalker::nearestBefore(std::uint32_t index, Point start) const {
    for (const std::optional<Point>& point : mKnown) {
        if (point && point->index <= index && point->index > start.index) {
            start = *point;
        }
    }
    return start;
}

}  // namespace fs
