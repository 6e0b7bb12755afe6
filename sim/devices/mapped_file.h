// A chip's contents, kept in a file. Every store reaches the file, however abruptly the run ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace sim {

class MappedFile {
public:
    // Raises std::system_error when the file cannot be opened.
    explicit MappedFile(const std::filesystem::path& path);
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    [[nodiscard]] std::span<std::uint8_t> bytes() const { return mBytes; }

private:
    std::span<std::uint8_t> mBytes;
};

}  // namespace sim
