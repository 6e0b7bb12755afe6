// The entries of a flash volume as a tree: each directory is a doubly linked list. Nothing here tests permissions or
// looks at open files, and the caller of a change has made sure of the free blocks that it needs.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "fs/flash_volume/name_index.h"
#include "fs/flash_volume/store.h"

namespace fs::fvol {

// A copy of an entry and its record; any change to the tree makes it stale.
struct Node {
    EntryId id = kNone;
    DirectoryEntry entry;
    FileRecord record;

    [[nodiscard]] bool isDirectory() const { return entry.isDirectory(); }
};

class DirectoryTree {
public:
    // Returning false ends the walk.
    using Visit = std::function<bool(EntryId, const DirectoryEntry&)>;

    DirectoryTree(Store& store, const NameIndexOptions& indexes) : mStore(store), mIndexes(indexes) {}

    [[nodiscard]] Node node(EntryId id);
    [[nodiscard]] std::optional<EntryId> search(const Node& directory, std::string_view name);

    // Each of the walks fails with kInconsistent rather than go round in a circle.
    void forEachInList(EntryId first, const Visit& visit);
    void forEachUpToRoot(EntryId start, const Visit& visit);
    [[nodiscard]] std::uint32_t sizeOfFilesBelow(const Node& directory);

    // Gives a record a new name at the end of a directory.
    EntryId addEntry(EntryId directory, std::uint8_t type, RecordId record, std::string_view name);

    // Takes an entry out of its directory, or puts one that is in none at the end of one.
    void detach(EntryId id);
    void append(EntryId directory, EntryId id);

    void changeName(EntryId id, std::string_view name);

    // The two ends of a detached entry. Its record goes with it once no name and no removed entry refers to it.
    void deleteEntry(EntryId id);
    void deleteLater(EntryId id);

    // Deletes an entry that waits on the removal list. It asks for its own free blocks.
    void deleteRemoved(EntryId id);

    // Add the pages that the changes above would touch.
    void planDetach(PageBudget& budget, const Node& node);
    void planAppend(PageBudget& budget, const Node& directory);
    void planDeletion(PageBudget& budget, const Node& node);
    void planEntry(PageBudget& budget, EntryId id);

private:
    void forEachLinked(EntryId start, EntryId DirectoryEntry::*link, const Visit& visit);
    void setLink(EntryId id, EntryId DirectoryEntry::*link, EntryId value);
    EntryId findRemoved(const std::function<bool(const DirectoryEntry&)>& matches);

    Store& mStore;
    NameIndexPool mIndexes;
};

}  // namespace fs::fvol
