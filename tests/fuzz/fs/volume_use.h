// What the fuzzers of the volume formats do with their volume, "/v".
#pragma once

#include <string>

#include "fs/volume/sector_buffer.h"
#include "fs/wrappers/cal_file.h"
#include "fs/wrappers/cal_fs.h"
#include "fs/wrappers/list_iterator.h"
#include "tests/support/bare_media.h"

namespace test {

inline void append(const std::string& path, std::size_t size) {
    const cal::fs::CalFile file(fopen_FS(path.c_str(), "a"));
    fwrite_FS(std::string(size, 'x').data(), 1, size, file.get());
}

inline std::vector<std::uint32_t> sectorsWithoutFileData(cc::ByteView image) {
    std::vector<std::uint32_t> sectors;
    for (std::uint32_t sector = 0; sector < image.size() / BareDisk::kSectorSize; ++sector) {
        const cc::ByteView bytes = image.subspan(sector * BareDisk::kSectorSize, BareDisk::kSectorSize);
        if (bytes[0] != 'x' && !fs::isFilledWith(bytes, 0)) {
            sectors.push_back(sector);
        }
    }
    return sectors;
}

// A name with dots and slashes in it can lead a path back up, so the depth needs a limit of its own.
inline void useAndEmpty(const std::string& directory, int depth) {
    constexpr int kDeepest = 8;
    std::vector<std::string> paths;
    for (cal::fs::ListIterator entry(opendir_FS(directory.c_str())); entry.next();) {
        paths.push_back(directory + "/" + std::string(entry.name()));
    }
    for (const std::string& path : paths) {
        if (CalIsDir(path.c_str()) != 0) {
            char bytes[2000];
            fread_FS(bytes, 1, sizeof(bytes), cal::fs::CalFile(fopen_FS(path.c_str(), "r")).get());
            append(path, 300);
        } else if (depth < kDeepest && path.find('.') == std::string::npos) {
            useAndEmpty(path, depth + 1);
        }
        rename_FS(path.c_str(), "/v/last");
    }
}

}  // namespace test
