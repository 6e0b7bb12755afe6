// Whatever a path can lead to: a volume, a raw device or the root of the tree. Calls arrive with the volume's lock
// held, if it is one. Failures are thrown; an operation that the owner does not serve fails with kInvalid.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "fs/port/port.h"
#include "fs/volume/open_object.h"

namespace fs {

// A name in a directory, or with an empty name the entry itself.
struct Place {
    EntryId entry = 0;
    std::string_view name = {};
    bool trailingSlash = false;
};

// Bits that can be combined; the values are those of a permission triple.
enum Permission : std::uint16_t { kMayExist = 0, kMaySearch = 1, kMayWrite = 2, kMayRead = 4 };

struct FileTimes {
    std::uint32_t access = 0;
    std::uint32_t modification = 0;
};

class PathOwner {
public:
    using NameOrder = std::function<bool(std::string_view left, std::string_view right)>;

    PathOwner() = default;
    PathOwner(const PathOwner&) = delete;
    PathOwner& operator=(const PathOwner&) = delete;
    virtual ~PathOwner() = default;

    // What the file API calls.
    virtual std::unique_ptr<OpenObject> open(const Place&, OpenFlags, std::uint16_t /*mode*/) { fail(kInvalid); }
    virtual std::unique_ptr<OpenObject> openDirectory(EntryId) { fail(kInvalid); }
    virtual void makeDirectory(const Place&, std::uint16_t /*mode*/) { fail(kInvalid); }
    virtual void remove(const Place&) { fail(kInvalid); }
    virtual void removeDirectory(EntryId) { fail(kInvalid); }
    virtual void rename(const Place& /*from*/, const Place& /*to*/) { fail(kInvalid); }
    virtual void testAccess(const Place&, Permission) { fail(kInvalid); }
    virtual filestat_FS status(const Place&, DirectorySize) { fail(kInvalid); }

    // What the formats support beyond that; reached through FsPathResolve.
    virtual void setMode(const Place&, std::uint16_t /*mode*/) { fail(kInvalid); }
    virtual void setOwner(const Place&, Identity) { fail(kInvalid); }
    virtual void setTimes(const Place&, std::optional<FileTimes> /*orNow*/) { fail(kInvalid); }
    virtual void setStatus(const Place&, const filestat_FS&) { fail(kInvalid); }
    virtual void setLength(const Place&, std::uint32_t /*length*/) { fail(kInvalid); }
    virtual void link(const Place& /*file*/, const Place& /*newName*/) { fail(kInvalid); }
    virtual void removeUnlessOpen(const Place&) { fail(kInvalid); }
    virtual void removeTree(EntryId) { fail(kInvalid); }
    virtual void sortDirectory(EntryId, const NameOrder&) { fail(kInvalid); }
    virtual void changeDirectory(EntryId) { fail(kInvalid); }
    virtual bool isOpen(const Place&) { fail(kInvalid); }

    // Replaces the bits of the attribute word that the mask selects, and returns the word as it was.
    virtual std::uint32_t changeAttributes(const Place&, std::uint32_t /*bits*/, std::uint32_t /*mask*/) {
        fail(kInvalid);
    }
};

}  // namespace fs
