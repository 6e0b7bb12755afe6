// The calls of the file API that work on an open file or directory.
#include <limits>
#include <optional>
#include <string_view>

#include "fs/api/file_api.h"
#include "fs/api/handle_pool.h"
#include "fs/volume/volume_table.h"

using fs::Access;
using fs::HandleKind;
using fs::OpenObject;

namespace {

constexpr std::uint16_t kNewFileMode = 0700;

static_assert(SEEK_SET == static_cast<int>(fs::SeekOrigin::Start) &&
              SEEK_CUR == static_cast<int>(fs::SeekOrigin::Current) &&
              SEEK_END == static_cast<int>(fs::SeekOrigin::End));

std::optional<fs::OpenFlags> parseMode(std::string_view mode) {
    const std::string_view options = mode.substr(mode.empty() ? 0 : 1);
    const bool update = options == "+" || options == "b+" || options == "+b";
    if (!update && !options.empty() && options != "b") {
        return std::nullopt;
    }
    if (mode.starts_with('r')) {
        return fs::OpenFlags{.read = true, .write = update};
    }
    if (mode.starts_with('w')) {
        return fs::OpenFlags{.read = update, .write = true, .create = true, .truncate = true};
    }
    if (mode.starts_with('a')) {
        return fs::OpenFlags{.read = update, .write = true, .append = true, .create = true};
    }
    return std::nullopt;
}

// Moves size x count bytes through `transfer`, which shortens the span that it is given, and counts the whole items.
template <typename Span, typename Transfer>
std::size_t transferItems(typename Span::pointer buffer, std::size_t size, std::size_t count, file_FS* file,
                          Access access, Transfer transfer) {
    if (fs::isPoolBlock(file) && buffer != nullptr && (size == 0 || count == 0)) {
        return 0;
    }
    Span rest;
    fs::useHandle(file, HandleKind::File, access, [&](OpenObject& object) {
        fs::require(buffer != nullptr, fs::kInvalid);
        fs::require(count <= std::numeric_limits<std::int32_t>::max() / size, fs::kInvalid);
        rest = Span(buffer, size * count);
        transfer(object, rest);
    });
    return rest.data() == nullptr ? 0 : (size * count - rest.size()) / size;
}

int commitAllVolumes() {
    const fs::Locked locked(fs::volumeTable().rootLock());
    int result = 0;
    for (const auto& volume : fs::volumeTable().mounted()) {
        result |= fs::withErrno([&] { fs::VolumeAccess(volume, Access::Write).run([&] { volume->commit(); }); });
    }
    return result;
}

bool isDotEntry(std::string_view name) {
    return name == "." || name == "..";
}

}  // namespace

file_FS* fopen_FS(const char* path, const char* mode) {
    const std::optional<fs::OpenFlags> flags = path != nullptr && mode != nullptr ? parseMode(mode) : std::nullopt;
    if (!flags) {
        errno = fs::kInvalid;
        return nullptr;
    }
    return fs::openHandle(
        path, flags->write ? fs::Resolve::Parent : fs::Resolve::Named, flags->write ? Access::Write : Access::Read,
        [&](fs::PathOwner& owner, const fs::Place& place) { return owner.open(place, *flags, kNewFileMode); });
}

int fclose_FS(file_FS* file) {
    return fs::closeHandle(file, HandleKind::Any);
}

int fflush_FS(file_FS* file) {
    if (file == nullptr) {
        return commitAllVolumes();
    }
    return fs::useHandle(file, HandleKind::File, Access::Write, [](OpenObject& object) { object.flush(); });
}

std::size_t fread_FS(void* buffer, std::size_t size, std::size_t count, file_FS* file) {
    return transferItems<cc::ByteSpan>(static_cast<std::uint8_t*>(buffer), size, count, file, Access::Read,
                                       [file](OpenObject& object, cc::ByteSpan& rest) {
                                           const bool reachedEnd = object.read(rest);
                                           file->endOfFile = file->endOfFile || reachedEnd;
                                       });
}

std::size_t fwrite_FS(const void* buffer, std::size_t size, std::size_t count, file_FS* file) {
    return transferItems<cc::ByteView>(static_cast<const std::uint8_t*>(buffer), size, count, file, Access::Write,
                                       [](OpenObject& object, cc::ByteView& rest) { object.write(rest); });
}

int fseek_FS(file_FS* file, long offset, int whence) {
    return fs::useHandle(file, HandleKind::File, Access::Read, [&](OpenObject& object) {
        fs::require(whence == SEEK_SET || whence == SEEK_CUR || whence == SEEK_END, fs::kInvalid);
        object.seek(offset, static_cast<fs::SeekOrigin>(whence));
        file->endOfFile = false;
    });
}

long ftell_FS(file_FS* file) {
    long position = -1;
    fs::useHandle(file, HandleKind::File, Access::Read,
                  [&](OpenObject& object) { position = static_cast<long>(object.tell()); });
    return position;
}

int feof_FS(file_FS* file) {
    bool endOfFile = false;
    fs::useHandle(file, HandleKind::File, Access::Read, [&](OpenObject&) { endOfFile = file->endOfFile; });
    return endOfFile ? 1 : 0;
}

int ferror_FS(file_FS* file) {
    if (!fs::isPoolBlock(file)) {
        errno = fs::kBadHandle;
        return 1;
    }
    const fs::Locked locked(file->lock);
    return file->error ? 1 : 0;
}

file_FS* opendir_FS(const char* path) {
    if (path == nullptr) {
        errno = fs::kNotADirectory;
        return nullptr;
    }
    return fs::openHandle(path, fs::Resolve::Entry, Access::Read, [](fs::PathOwner& owner, const fs::Place& place) {
        return owner.openDirectory(place.entry);
    });
}

dirent_FS* readdir_FS(file_FS* directory, filestat_FS* status) {
    dirent_FS* entry = nullptr;
    fs::useHandle(directory, HandleKind::Directory, Access::Read, [&](OpenObject& listing) {
        while (entry == nullptr && listing.readEntry(directory->entry, status)) {
            entry = isDotEntry(directory->entry.name) ? nullptr : &directory->entry;
        }
    });
    return entry;
}

int closedir_FS(file_FS* directory) {
    return fs::closeHandle(directory, HandleKind::Directory);
}
