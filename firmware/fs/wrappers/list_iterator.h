#pragma once

#include <string_view>

#include "fs/api/file_api.h"

namespace cal::fs {

// Walks the names in a directory:  for (ListIterator entry(opendir_FS(path)); entry.next();) { entry.name(); }
class ListIterator {
public:
    // Takes over the result of opendir_FS. Null gives no entries.
    explicit ListIterator(file_FS* directory) : mDirectory(directory) {}
    ListIterator(const ListIterator&) = delete;
    ListIterator& operator=(const ListIterator&) = delete;
    ~ListIterator();

    // Moves to the next entry, never "." or "..". False at the end and on failure.
    bool next();

    // Empty before the first entry and after the last.
    [[nodiscard]] std::string_view name() const { return mName; }

private:
    file_FS* mDirectory;
    std::string_view mName;
};

}  // namespace cal::fs
