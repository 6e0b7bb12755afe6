// What the file API tells about a file or directory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fs {

constexpr std::size_t kMaxNameLength = 1023;

// Bits of filestat_FS::mode. The permission bits are the usual octal ones.
constexpr std::uint16_t kModePermissions = 0777;
constexpr std::uint16_t kModeDirectory = 0x2000;
constexpr std::uint16_t kModeNoTimeStamps = 0x4000;

}  // namespace fs

struct filestat_FS {
    std::uint32_t device = 0;  // the number of the volume
    std::uint32_t serial = 0;
    std::uint32_t links = 0;
    std::uint32_t reserved = 0;
    std::uint32_t size = 0;
    std::int64_t accessTime = 0;
    std::int64_t modificationTime = 0;
    std::int64_t changeTime = 0;
    std::uint16_t mode = 0;
    std::uint16_t owner = 0;
    std::uint16_t group = 0;

    [[nodiscard]] bool isDirectory() const { return (mode & fs::kModeDirectory) != 0; }
};

struct dirent_FS {
    char name[fs::kMaxNameLength + 1] = {};
};
