/*
 * Steps through a directory with readdir_FS and closes the handle at the end of its life.
 */
#include "fs/wrappers/list_iterator.h"

namespace cal::fs {

ListIterator::~ListIterator() {
    if (mDirectory != nullptr) {
        closedir_FS(mDirectory);
    }
}

bool ListIterator::next() {
    const dirent_FS* entry = mDirectory != nullptr ? readdir_FS(mDirectory, nullptr) : nullptr;
    // A view into the entry; copy the name to keep it.
    mName = entry != nullptr ? entry->name : std::string_view();
    return entry != nullptr;
}

}  // namespace cal::fs
