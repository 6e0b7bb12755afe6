// An open file, directory listing or device, as the file API drives it. Calls arrive with the lock of the object's
// volume held, if it has one. Failures are thrown; an operation that the object does not serve fails with kInvalid.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "cc/bytes.h"
#include "fs/api/file_status.h"
#include "fs/port/failure.h"

namespace fs {

enum class SeekOrigin { Start = 0, Current = 1, End = 2 };

// What the size in the status of a directory is.
enum class DirectorySize { Zero, AllFilesBelow };

struct OpenFlags {
    bool read = false;
    bool write = false;
    bool append = false;  // every write goes to the end
    bool create = false;
    bool exclusive = false;  // with create: the name must be new
    bool truncate = false;
    bool direct = false;  // whole sectors of an aligned buffer bypass the cache
};

class OpenObject {
public:
    OpenObject() = default;
    OpenObject(const OpenObject&) = delete;
    OpenObject& operator=(const OpenObject&) = delete;
    virtual ~OpenObject() = default;

    [[nodiscard]] virtual bool isDirectory() const { return false; }

    // Called once, also on a volume with a latched error. Only hasUncommittedData() follows it.
    virtual void close() {}

    [[nodiscard]] virtual bool hasUncommittedData() const { return false; }

    // Both shorten the span from its front as they go, so that a failure shows how much was moved.
    // read() returns whether it reached the end of the file.
    virtual bool read(cc::ByteSpan& /*rest*/) { fail(kInvalid); }
    virtual void write(cc::ByteView& /*rest*/) { fail(kInvalid); }

    virtual void flush() { fail(kInvalid); }
    virtual void seek(std::int64_t /*offset*/, SeekOrigin /*origin*/) { fail(kInvalid); }
    [[nodiscard]] virtual std::uint32_t tell() const { fail(kInvalid); }

    // What a longer file gains reads as zeros.
    virtual void setLength(std::uint32_t /*length*/) { fail(kInvalid); }

    // False at the end, and kNoEntry when asked again. `status` may be null.
    virtual bool readEntry(dirent_FS& /*entry*/, filestat_FS* /*status*/) { fail(kInvalid); }
    virtual void rewindListing() { fail(kInvalid); }

    // Opens the entry that readEntry() gave last.
    [[nodiscard]] virtual std::unique_ptr<OpenObject> openCurrentEntry(OpenFlags /*flags*/) { fail(kInvalid); }

    [[nodiscard]] virtual filestat_FS status(DirectorySize /*size*/) { fail(kInvalid); }

    // Takes the access time, the modification time and the mode.
    virtual void setStatus(const filestat_FS& /*status*/) { fail(kInvalid); }

    // Removes the name under which the object was opened.
    virtual void removeEntry() { fail(kInvalid); }
};

// The position that a seek asks for. Fails with kInvalid outside 0 .. limit.
[[nodiscard]] inline std::uint32_t seekTarget(std::int64_t offset, SeekOrigin origin, std::uint32_t position,
                                              std::uint32_t size, std::uint32_t limit) {
    const std::int64_t base = origin == SeekOrigin::Start ? 0 : origin == SeekOrigin::Current ? position : size;
    require(offset >= -base && offset <= limit - base, kInvalid);
    return static_cast<std::uint32_t>(base + offset);
}

inline void setEntryName(dirent_FS& entry, std::string_view name) {
    entry.name[name.copy(entry.name, kMaxNameLength)] = '\0';
}

}  // namespace fs
