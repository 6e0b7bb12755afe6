// Finds who owns a path. A relative path starts in the calling task's working directory.
#pragma once

#include <string_view>

#include "fs/volume/volume.h"

namespace fs {

// How far the last component of a path is followed.
enum class Resolve {
    Parent,  // not at all: it is the place's name, and need not exist
    Named,   // only where it names a volume, whose root then is the place
    Entry,   // always: the place is the entry itself
};

struct ResolvedPath {
    VolumeAccess access;  // holds nothing unless the owner is a volume
    PathOwner* owner = nullptr;
    Place place;  // its name points into the path

    // Calls action(owner, place), and lets the volume latch a failure.
    template <typename Action>
    decltype(auto) run(Action&& action) const {
        return access.run([&]() -> decltype(auto) { return action(*owner, place); });
    }
};

// Fails with kNoEntry for an empty path or a missing directory, with kNoDevice when the first component is neither a
// volume nor a device, as FsCheckName does for the last component, and as VolumeAccess does.
[[nodiscard]] ResolvedPath FsPathResolve(std::string_view path, Resolve resolve, Access access);

// The volume with that name or holding that path; for null, that of the working directory. Fails with kNoEntry.
VolumeAccess FsPath2Vol(const char* path, Access access);

}  // namespace fs
