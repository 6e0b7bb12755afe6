/*
 * Keeps recently used units in memory and delays their writes. Lookups go through fetch(), which
 * moves the slot it finds or refills to the front, so the order of mSlots is the order of use.
 * Changes are only marked, and reach the medium through store() on write-back or when no clean
 * slot is left.
 */
#include "fs/volume/unit_cache.h"

#include <algorithm>
#include <utility>

namespace fs {

UnitCache::UnitCache(std::size_t capacity, std::size_t unitSize, Load load, Store store)
    : mMemory(capacity * unitSize), mSlots(capacity), mLoad(std::move(load)), mStore(std::move(store)) {
    for (std::size_t i = 0; i < capacity; ++i) {
        mSlots[i].contents = mMemory.bytes().subspan(i * unitSize, unitSize);
    }
}

cc::ByteView UnitCache::view(std::uint32_t unit) {
    return fetch(unit, true).contents;
}

cc::ByteSpan UnitCache::change(std::uint32_t unit) {
    Slot& slot = fetch(unit, true);
    setChanged(slot, true);
    return slot.contents;
}

cc::ByteSpan UnitCache::replace(std::uint32_t unit) {
    Slot& slot = fetch(unit, false);
    setChanged(slot, true);
    // After a miss the slot still holds the bytes of an earlier unit, since nothing was loaded.
    std::ranges::fill(slot.contents, std::uint8_t{0});
    return slot.contents;
}

void UnitCache::writeBack() {
    writeBack([](std::uint32_t /*unit*/) { return true; });
}

void UnitCache::writeBack(const std::function<bool(std::uint32_t unit)>& chosen) {
    // If a store throws, the units not yet written stay changed, and a later call tries them
    // again.
    for (auto slot = mSlots.rbegin(); slot != mSlots.rend(); ++slot) {
        if (slot->changed && chosen(slot->unit)) {
            store(*slot);
        }
    }
}

bool UnitCache::writeIfCached(std::uint32_t unit) {
    const auto slot = find(unit);
    if (slot == mSlots.end()) {
        return false;
    }
    store(*slot);
    return true;
}

void UnitCache::drop(std::uint32_t first, std::uint32_t count) {
    for (Slot& slot : mSlots) {
        // The unsigned difference tests both ends at once. For first 10 and count 4, unit 12 gives
        // 2 and is dropped, while unit 9 wraps to a huge number and stays.
        if (slot.unit - first < count) {
            setChanged(slot, false);
            slot.unit = kUnused;
        }
    }
}

void UnitCache::overlayChanges(std::uint32_t first, cc::ByteSpan units) const {
    for (const Slot& slot : mSlots) {
        if (slot.changed && slot.unit - first < units.size() / slot.contents.size()) {
            // With 512-byte units and first 100, unit 102 lands at offset 1024.
            std::ranges::copy(slot.contents, units.subspan((slot.unit - first) * slot.contents.size()).begin());
        }
    }
}

bool UnitCache::isChanged(std::uint32_t unit) const {
    return std::ranges::any_of(mSlots, [&](const Slot& slot) { return slot.changed && slot.unit == unit; });
}

std::uint32_t UnitCache::hitPercent() const {
    return mLookUps == 0 ? 0 : static_cast<std::uint32_t>(mHits * 100 / mLookUps);
}

UnitCache::Slots::iterator UnitCache::find(std::uint32_t unit) {
    return std::ranges::find(mSlots, unit, &Slot::unit);
}

UnitCache::Slot& UnitCache::fetch(std::uint32_t unit, bool load) {
    ++mLookUps;
    auto slot = find(unit);
    if (slot != mSlots.end()) {
        ++mHits;
    } else {
        slot = vacate();
        if (load) {
            mLoad(unit, slot->contents);
        }
        // The number is set only after loading succeeds. Until then the slot is marked unused, so
        // a failed load leaves no half-filled unit to be found.
        slot->unit = unit;
    }
    if (slot != mSlots.begin()) {
        const Slot used = *slot;
        // Only the slot records shift by one place. Their spans move with them, so the bytes stay
        // put and spans handed out earlier survive a hit.
        std::copy_backward(mSlots.begin(), slot, slot + 1);
        mSlots.front() = used;
    }
    return mSlots.front();
}

UnitCache::Slots::iterator UnitCache::vacate() {
    auto oldest = std::find_if(mSlots.rbegin(), mSlots.rend(), [](const Slot& slot) { return !slot.changed; });
    if (oldest == mSlots.rend()) {
        oldest = mSlots.rbegin();
        store(*oldest);
    }
    oldest->unit = kUnused;
    // A reverse iterator's base() is one element further on, so the step by one yields the same
    // slot.
    return std::next(oldest).base();
}

void UnitCache::store(Slot& slot) {
    mStore(slot.unit, slot.contents);
    setChanged(slot, false);
}

void UnitCache::setChanged(Slot& slot, bool changed) {
    // Without this test, changing a unit twice or storing a clean one would put mChanged out of
    // step with the slots.
    if (slot.changed != changed) {
        slot.changed = changed;
        mChanged = changed ? mChanged + 1 : mChanged - 1;
    }
}

}  // namespace fs
