#pragma once

#include <utility>

#include "fs/api/file_api.h"
#include "fs/wrappers/cal_path.h"

namespace cal::fs {

enum class OpenMode {
    Read = 1,       // "rb"
    ReadWrite = 3,  // "r+b"
    Write = 4,      // "wb"
    WriteRead = 5,  // "w+b"
    Append = 8,     // "ab"
};

// Owns an open file, or none. Call close() to learn whether written data reached the medium.
class CalFile {
public:
    CalFile() = default;
    explicit CalFile(file_FS* file) : mFile(file) {}

    // Holds no file, with errno set, when the open fails or the mode is none of OpenMode.
    CalFile(const CalPath& path, OpenMode mode);

    CalFile(CalFile&& other) noexcept : mFile(std::exchange(other.mFile, nullptr)) {}
    CalFile& operator=(CalFile&& other) noexcept;
    ~CalFile() { close(); }

    explicit operator bool() const { return mFile != nullptr; }
    [[nodiscard]] file_FS* get() const { return mFile; }

    // Flushes and closes: 0, or -1 with errno. Without a file it is 0.
    int close();

private:
    file_FS* mFile = nullptr;
};

}  // namespace cal::fs
