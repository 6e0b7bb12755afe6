// Hash tables over the names of the directories that are searched most. They live in memory only.
#pragma once

#include <cstdint>
#include <list>
#include <unordered_map>

#include "fs/port/port.h"

namespace fs::fvol {

struct NameIndexOptions {
    std::uint32_t fewestEntries = 0;  // the sizes of directory that are worth an index
    std::uint32_t mostEntries = 0;
    std::uint32_t indexes = 0;
};

class NameIndexPool {
public:
    using Index = std::unordered_multimap<std::uint32_t, EntryId>;  // by the hash of the name

    explicit NameIndexPool(const NameIndexOptions& options) : mOptions(options) {}

    // The directory's index, which the caller fills if it is empty. Null when the directory gets none.
    [[nodiscard]] Index* use(EntryId directory, std::uint32_t entries);

    void add(EntryId directory, std::uint32_t hash, EntryId entry);
    void remove(EntryId directory, std::uint32_t hash, EntryId entry);

private:
    struct Slot {
        EntryId directory;
        std::uint32_t credit;  // other directories' searches use it up, the own ones refill it
        std::uint32_t fullCredit;
        Index index;
    };
    using Slots = std::list<Slot>;

    Slots::iterator find(EntryId directory);
    bool makeRoom();
    void dropIfOutOfRange(Slots::iterator slot);
    [[nodiscard]] bool isWorthAnIndex(std::size_t entries) const;

    NameIndexOptions mOptions;
    Slots mSlots;  // the most recently used first
};

}  // namespace fs::fvol
