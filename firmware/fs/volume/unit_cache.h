// A small write-back cache of numbered units of one size: sectors, pages or clusters.
//
// A miss reuses the clean unit that was used longest ago; only when all are changed is the oldest written back.
// A span that the cache hands out is valid until the next call that can miss.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "cc/bytes.h"
#include "fs/volume/sector_buffer.h"

namespace fs {

class UnitCache {
public:
    // Both may throw Failure, and neither may call the cache. A unit whose store fails stays changed.
    using Load = std::function<void(std::uint32_t unit, cc::ByteSpan contents)>;
    using Store = std::function<void(std::uint32_t unit, cc::ByteView contents)>;

    UnitCache(std::size_t capacity, std::size_t unitSize, Load load, Store store);

    [[nodiscard]] cc::ByteView view(std::uint32_t unit);
    [[nodiscard]] cc::ByteSpan change(std::uint32_t unit);

    // As change(), but the unit starts as zeros instead of being loaded.
    [[nodiscard]] cc::ByteSpan replace(std::uint32_t unit);

    // Writes the changed units, in the order in which they were last used.
    void writeBack();
    // Only those that are chosen.
    void writeBack(const std::function<bool(std::uint32_t unit)>& chosen);

    // Writes one unit now, changed or not. False when it is not in the cache.
    bool writeIfCached(std::uint32_t unit);

    // Forgets units, with their changes.
    void drop(std::uint32_t first, std::uint32_t count);

    // Lays the changes to consecutive units over a copy of them that was read past the cache.
    void overlayChanges(std::uint32_t first, cc::ByteSpan units) const;

    [[nodiscard]] bool isChanged(std::uint32_t unit) const;
    [[nodiscard]] std::uint32_t changedCount() const { return mChanged; }
    [[nodiscard]] std::size_t capacity() const { return mSlots.size(); }
    [[nodiscard]] std::uint32_t hitPercent() const;

private:
    static constexpr std::uint32_t kUnused = 0xFFFFFFFF;

    struct Slot {
        std::uint32_t unit = kUnused;
        bool changed = false;
        cc::ByteSpan contents;
    };
    using Slots = std::vector<Slot>;

    Slots::iterator find(std::uint32_t unit);
    Slot& fetch(std::uint32_t unit, bool load);
    Slots::iterator vacate();
    void store(Slot& slot);
    void setChanged(Slot& slot, bool changed);

    SectorBuffer mMemory;
    Slots mSlots;  // the most recently used first
    Load mLoad;
    Store mStore;
    std::uint32_t mChanged = 0;
    std::uint64_t mLookUps = 0;
    std::uint64_t mHits = 0;
};

}  // namespace fs
