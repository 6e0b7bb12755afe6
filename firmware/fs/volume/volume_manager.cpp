/*
 * Wraps the volume table in functions that take C strings and report through errno. Null is
 * refused inside withErrno, so that it becomes an error result like other failures, before a
 * string_view is made from it.
 */
#include "fs/volume/volume_manager.h"

#include "fs/volume/volume_table.h"

int mount_FS(const char* name) {
    return fs::withErrno([&] {
        fs::require(name != nullptr, fs::kBadAddress);
        fs::volumeTable().mount(name);
    });
}

int unmount_FS(const char* name) {
    return fs::withErrno([&] {
        fs::require(name != nullptr, fs::kBadAddress);
        fs::volumeTable().unmount(name);
    });
}

int format_FS(const char* name) {
    return fs::withErrno([&] {
        fs::require(name != nullptr, fs::kBadAddress);
        fs::volumeTable().format(name, fs::FormatDepth::Normal);
    });
}

int FsRemoveVolume(const char* name) {
    return fs::withErrno([&] {
        fs::require(name != nullptr, fs::kInvalid);
        fs::volumeTable().remove(name);
    });
}

std::vector<std::string> FsVolumeNames() {
    // This copy keeps the volumes alive without a lock. New volumes are installed at the front, so
    // one pass per kind gives the newest of that kind first.
    const fs::VolumeTable::Volumes installed = fs::volumeTable().installed();
    std::vector<std::string> names;
    for (const fs::VolumeKind kind : {fs::VolumeKind::Fat, fs::VolumeKind::Flash}) {
        for (const auto& volume : installed) {
            if (volume->kind() == kind) {
                names.push_back(volume->name());
            }
        }
    }
    return names;
}
