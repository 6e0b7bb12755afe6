/*
 * Turns a path into its owner, the place inside that owner and, for a volume, a held lock.
 * FsPathResolve switches between a walk inside one volume and a walk at the root. Both use up the
 * same remaining text, so whichever takes over goes on at the next component. The root lock comes
 * before a volume's lock, and is given back before the volume is walked.
 */
#include "fs/volume/path_resolver.h"

#include <optional>
#include <utility>

#include "fs/volume/names.h"
#include "fs/volume/root_directory.h"
#include "fs/volume/volume_table.h"

namespace fs {
namespace {

struct Component {
    std::string_view name;
    bool isLast = false;
    bool trailingSlash = false;

    [[nodiscard]] bool staysInPlace() const { return name.empty() || name == "."; }
    [[nodiscard]] bool goesUp() const { return name == ".."; }
};

class Resolver {
public:
    Resolver(std::string_view path, Resolve resolve, Access access)
        : mRest(skipSeparators(path)), mResolve(resolve), mAccess(access) {}

    // Each of the two walks gives nothing when the path goes on in the other's territory.
    std::optional<ResolvedPath> fromWorkingDirectory() {
        VolumeAccess access;
        WorkingDirectory start;
        {
            // Unmounting runs under the root lock too, so the working directory and the mount
            // table agree here, and the volume stays mounted until its own lock is held.
            const Locked locked(volumeTable().rootLock());
            start = FsReadCWD();
            auto volume = volumeTable().findMounted(start.volume);
            if (!volume) {
                return std::nullopt;
            }
            access = VolumeAccess(std::move(volume), mAccess);
        }
        return walkVolume(std::move(access), start.directory);
    }

    std::optional<ResolvedPath> fromRoot() {
        const Component component = next();
        // The root is its own parent, so ".." stays here. With more path to come the result is
        // empty, and the caller's loop calls again for the next component.
        if (component.staysInPlace() || component.goesUp()) {
            return component.isLast ? std::optional(outsideVolumes(rootDirectory(), {})) : std::nullopt;
        }
        if (component.isLast && mResolve != Resolve::Entry) {
            const Place place = placeOf(0, component);
            if (mResolve == Resolve::Parent) {
                return outsideVolumes(rootDirectory(), place);
            }
        }
        VolumeAccess access = enterVolume(component.name);
        if (access.volume()) {
            const EntryId root = access->rootEntry();
            return walkVolume(std::move(access), root);
        }
        // For "/foo", where foo is no volume, Named fails here with kNoEntry, while Entry passes
        // and fails below with kNoDevice.
        require(!component.isLast || mResolve == Resolve::Entry, kNoEntry);
        PathOwner* device = component.name == "dev" ? volumeTable().findDevice(next().name) : nullptr;
        require(device != nullptr, kNoDevice);
        return outsideVolumes(*device, {});
    }

private:
    // For "logs/a" the first call gives "logs" with a slash and not last, the second "a" without
    // one and last. After that the name is empty and isLast stays true.
    Component next() {
        const std::string_view name = mRest.substr(0, mRest.find('/'));
        const bool slash = name.size() < mRest.size();
        mRest = skipSeparators(mRest.substr(name.size()));
        return {name, mRest.empty(), slash};
    }

    static Place placeOf(EntryId directory, const Component& component) {
        FsCheckName(component.name);
        return {directory, component.name, component.trailingSlash};
    }

    static ResolvedPath outsideVolumes(PathOwner& owner, const Place& place) { return {{}, &owner, place}; }

    // The root lock is held until the volume's lock is, so that the volume cannot be unmounted in between.
    VolumeAccess enterVolume(std::string_view name) const {
        const Locked locked(volumeTable().rootLock());
        auto volume = volumeTable().findMounted(name);
        return volume ? VolumeAccess(std::move(volume), mAccess) : VolumeAccess();
    }

    std::optional<ResolvedPath> walkVolume(VolumeAccess access, EntryId start) {
        // The reference is taken before access moves into the result. When the walk leaves the
        // volume, access is destroyed and its lock given back before fromRoot takes the root lock.
        FsVolume& volume = *access.volume();
        const std::optional<Place> place = access.run([&] { return walk(volume, start); });
        return place ? std::optional(ResolvedPath{std::move(access), &volume, *place}) : std::nullopt;
    }

    std::optional<Place> walk(FsVolume& volume, EntryId current) {
        for (;;) {
            const Component component = next();
            if (component.staysInPlace()) {
                return Place{.entry = current};
            }
            // A final ".." is followed whatever mResolve says: the next round finds the path used
            // up and returns the parent as the entry.
            if (component.goesUp()) {
                const std::optional<EntryId> parent = volume.parentOf(current);
                if (!parent) {
                    return std::nullopt;
                }
                current = *parent;
            } else if (component.isLast && mResolve != Resolve::Entry) {
                return placeOf(current, component);
            } else {
                current = volume.childOf(current, component.name);
            }
        }
    }

    std::string_view mRest;
    Resolve mResolve;
    Access mAccess;
};

}  // namespace

ResolvedPath FsPathResolve(std::string_view path, Resolve resolve, Access access) {
    require(!path.empty(), kNoEntry);
    Resolver resolver(path, resolve, access);
    std::optional<ResolvedPath> resolved = path.starts_with('/') ? std::nullopt : resolver.fromWorkingDirectory();
    // Each round uses up a component, and a path with none left ends at the root directory, so the
    // loop ends. With Parent and volumes a and b, "/../a/../b/f" takes three rounds: "..", then
    // "a/..", then "b/f", which gives the name f in b's root.
    while (!resolved) {
        resolved = resolver.fromRoot();
    }
    return std::move(*resolved);
}

VolumeAccess FsPath2Vol(const char* path, Access access) {
    {
        const Locked locked(volumeTable().rootLock());
        // A bare name is tried as a volume first, so "flash" means that volume even when the
        // working directory has an entry called flash.
        if (auto volume =
                path != nullptr ? volumeTable().findMounted(path) : volumeTable().findMounted(FsReadCWD().volume)) {
            return {std::move(volume), access};
        }
    }
    require(path != nullptr, kNoEntry);
    ResolvedPath resolved = FsPathResolve(path, Resolve::Named, access);
    require(resolved.access.volume() != nullptr, kNoEntry);
    return std::move(resolved.access);
}

}  // namespace fs
