// One directory's entries. An object lives for one operation.
#pragma once

#include "fs/fat/store.h"

namespace fs::fat {

// A short entry, with the long name before it.
struct Item {
    Slot slot;
    Entry entry;
    std::uint32_t slots = 1;
    std::u16string name;

    // Each character gives its low byte.
    [[nodiscard]] std::string text() const { return {name.begin(), name.end()}; }
    [[nodiscard]] bool isSubdirectory() const { return entry.isDirectory() && !entry.isDots(); }
};

class Directory {
public:
    // The most that FAT allows. It also ends the walk along a chain that runs in a circle.
    static constexpr std::uint32_t kMostEntries = 65536;

    Directory(Store& store, Cluster id);

    // Nothing beyond the end.
    [[nodiscard]] std::optional<Slot> slotAt(std::uint32_t position);
    // The first item from the position on, which is moved behind it.
    [[nodiscard]] std::optional<Item> next(std::uint32_t& position);
    // Without "." and "..".
    [[nodiscard]] std::vector<Item> children();
    // By either of its names.
    [[nodiscard]] std::optional<Item> find(const Name& name);
    // The directory that an entry names.
    [[nodiscard]] static Cluster idOf(const Entry& entry, const Geometry& geometry);

    // The position of that many free entries in a row. Grows the directory, or fails with kNoSpace.
    [[nodiscard]] std::uint32_t makeRoom(std::uint32_t slots);
    // The entry gets the name, which is made unique if it is a made-up one.
    Slot add(std::uint32_t position, Name name, Entry entry);
    void erase(std::uint32_t position, std::uint32_t slots);
    void erase(const Item& item) { erase(item.slot.position + 1 - item.slots, item.slots); }

private:
    [[nodiscard]] bool isFixedRoot() const { return mFirst == 0; }
    [[nodiscard]] std::uint32_t entriesPerCluster() const { return mStore.geometry.clusterSize() / kEntrySize; }
    [[nodiscard]] Slot existingSlot(std::uint32_t position);
    void makeUnique(ShortName& name);

    Store& mStore;
    Cluster mId;
    Cluster mFirst;
    // How far the chain has been followed.
    Cluster mCluster;
    std::uint32_t mClusterIndex = 0;
};

// Gives the entry a new, empty directory.
void giveNewDirectory(Store& store, Entry& entry, Cluster parent);

// Shows every item below a directory, breadth first, until `visit` returns false. Damage cannot make it loop.
void forEachBelow(Store& store, Cluster top, const std::function<bool(const Item&)>& visit);

}  // namespace fs::fat
