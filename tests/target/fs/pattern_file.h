// Files whose every byte follows from its position, so that the tests outside the board know them too.
#pragma once

#include <string>

#include "fs/wrappers/cal_file.h"

namespace test {

inline std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((size + i) % 251);
    }
    return bytes;
}

inline bool writePattern(const std::string& path, std::size_t size) {
    cal::fs::CalFile file(cal::fs::CalPath(path), cal::fs::OpenMode::Write);
    return fwrite_FS(pattern(size).data(), 1, size, file.get()) == size && file && file.close() == 0;
}

inline bool holdsPattern(const std::string& path, std::size_t size) {
    const cal::fs::CalFile file(cal::fs::CalPath(path), cal::fs::OpenMode::Read);
    std::string bytes(size + 1, '\0');
    bytes.resize(fread_FS(bytes.data(), 1, bytes.size(), file.get()));
    return file && bytes == pattern(size);
}

}  // namespace test
