// A map for keys that come from the bus: it takes its memory at construction, and forgets old entries when it is full.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

namespace cmb::hsnwm {

template <typename Key, typename Value>
class BoundedMap {
public:
    explicit BoundedMap(std::size_t limit) : mLimit(limit) { mEntries.reserve(limit); }

    // A new entry replaces the oldest whose key `mayForget` accepts. Only if there is none does the map grow.
    template <typename Predicate>
    Value& obtain(const Key& key, Predicate mayForget) {
        if (const auto found = findIf([&](const Key& other) { return other == key; }); found != end()) {
            return found->second;
        }
        if (const auto oldest = mEntries.size() < mLimit ? end() : findIf(mayForget); oldest != end()) {
            mEntries.erase(oldest);
        }
        return mEntries.emplace_back(key, Value{}).second;
    }

    Value& operator[](const Key& key) {
        return obtain(key, [](const Key&) { return true; });
    }

    // False if there was no such entry.
    bool erase(const Key& key) {
        return std::erase_if(mEntries, [&](const auto& entry) { return entry.first == key; }) != 0;
    }

    // Oldest first.
    auto begin() { return mEntries.begin(); }
    auto end() { return mEntries.end(); }

private:
    template <typename Predicate>
    auto findIf(Predicate predicate) {
        return std::find_if(begin(), end(), [&](const auto& entry) { return predicate(entry.first); });
    }

    std::size_t mLimit;
    std::vector<std::pair<Key, Value>> mEntries;
};

}  // namespace cmb::hsnwm
