// The calls of the file API that only name a path.
#include <string_view>

#include "fs/api/file_api.h"
#include "fs/volume/path_resolver.h"
#include "fs/volume/volume_table.h"

using fs::Access;
using fs::PathOwner;
using fs::Place;
using fs::Resolve;

namespace {

template <typename Action>
int usePath(const char* path, Resolve resolve, Access access, Action action) {
    return fs::withErrno([&] {
        fs::require(path != nullptr, fs::kBadAddress);
        fs::FsPathResolve(path, resolve, access).run(action);
    });
}

bool endsInDots(std::string_view path) {
    const std::string_view last = path.substr(path.rfind('/') + 1);
    return last == "." || last == "..";
}

}  // namespace

int mkdir_FS(const char* path, std::uint32_t permission) {
    return usePath(path, Resolve::Parent, Access::Write, [&](PathOwner& owner, const Place& place) {
        owner.makeDirectory(place, static_cast<std::uint16_t>(permission));
    });
}

int rmdir_FS(const char* path) {
    return usePath(path, Resolve::Entry, Access::Write,
                   [](PathOwner& owner, const Place& place) { owner.removeDirectory(place.entry); });
}

int unlink_FS(const char* path) {
    return usePath(path, Resolve::Parent, Access::Write,
                   [](PathOwner& owner, const Place& place) { owner.remove(place); });
}

int rename_FS(const char* oldPath, const char* newPath) {
    return fs::withErrno([&] {
        fs::require(oldPath != nullptr && newPath != nullptr, fs::kBadAddress);
        fs::require(!endsInDots(oldPath) && !endsInDots(newPath), fs::kInvalid);

        // Only the holder of the root lock may hold two volumes at once.
        const fs::Locked locked(fs::volumeTable().rootLock());
        const fs::ResolvedPath from = fs::FsPathResolve(oldPath, Resolve::Parent, Access::Write);
        const fs::ResolvedPath to = fs::FsPathResolve(newPath, Resolve::Parent, Access::Write);
        fs::require(from.owner == to.owner, fs::kCrossVolume);
        from.run([&](PathOwner& owner, const Place& place) { owner.rename(place, to.place); });
    });
}

int stat_FS(const char* path, filestat_FS* status) {
    return usePath(path, Resolve::Named, Access::Read, [&](PathOwner& owner, const Place& place) {
        fs::require(status != nullptr, fs::kBadAddress);
        *status = owner.status(place, fs::DirectorySize::Zero);
    });
}

int access_FS(const char* path) {
    return usePath(path, Resolve::Named, Access::Read,
                   [](PathOwner& owner, const Place& place) { owner.testAccess(place, fs::kMayExist); });
}
