// The library's access to the file system.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "fs/wrappers/cal_file.h"
#include "libzelt/core/bytes.h"

namespace zelt {

/// An open file, flushed and closed with its owner.
class file {
public:
    file() = default;
    file(const std::string& path, const char* mode) { open(path, mode); }

    /// False, with errno set, when the file does not open.
    bool open(const std::string& path, const char* mode);
    /// False when written data may not have reached the volume.
    bool close() { return m_file.close() == 0; }
    [[nodiscard]] bool is_open() const { return static_cast<bool>(m_file); }

    // These raise "Invalid file handle" when no file is open.

    /// The number of bytes read: fewer than asked at the end of the file and on an error.
    [[nodiscard]] std::size_t read(byte_span buffer);
    [[nodiscard]] bool write(byte_view data);
    [[nodiscard]] bool flush();
    [[nodiscard]] bool seek(std::size_t offset);
    /// Leaves the position at the end.
    [[nodiscard]] std::optional<std::size_t> size();

private:
    [[nodiscard]] file_FS* handle() const;

    cal::fs::CalFile m_file;
};

/// Files that are read whole are manifests, signatures, certificates, bundles and key stores: all far smaller.
inline constexpr std::size_t max_whole_file_size = 1024 * 1024;

/// The path that stands for the console in `readfile` and `writefile`.
inline constexpr const char* standard_io_path = "__MAGIC_STANDARD_IO__";

/// Raises when the file does not open, is larger than `max_whole_file_size` or cannot be read to its end.
[[nodiscard]] bytes readfile(const std::string& path);

/// Replaces the file. Raises unless every byte has reached the volume.
void writefile(const std::string& path, byte_view data);

/// Creates the missing directories above the path's last component; 0 on success.
int mkdir_for_path(const std::string& path);

/// Whether the file opens for reading; if not, `report` says so, naming the file's role `kind`.
[[nodiscard]] bool require_file(const std::string& path, const char* kind, std::string& report);

[[nodiscard]] bool exists(const std::string& path);
[[nodiscard]] bool is_directory(const std::string& path);
[[nodiscard]] std::optional<std::size_t> file_size(const std::string& path);

/// Removes the file, if it can be, and commits the volume.
void erase_file(const std::string& path);

}  // namespace zelt
