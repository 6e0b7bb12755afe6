#include "libzelt/core/file.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "fs/wrappers/cal_fs.h"
#include "libzelt/core/error.h"
#include "libzelt/core/text.h"

namespace zelt {
namespace {

bytes read_standard_input() {
    bytes content;
    std::array<std::uint8_t, 1024> block{};
    for (std::size_t count = block.size(); count == block.size();) {
        count = std::fread(block.data(), 1, block.size(), stdin);
        content.insert(content.end(), block.data(), block.data() + count);
        if (content.size() > max_whole_file_size) {
            ZELT_RAISE("'%s' is too large", standard_io_path);
        }
    }
    return content;
}

bool write_standard_output(byte_view data) {
    return data.empty() || std::fwrite(data.data(), data.size(), 1, stdout) == 1;
}

bool replace_file(const std::string& path, byte_view data) {
    file output(path, "wb");
    if (!output.is_open()) {
        ZELT_RAISE("failed to open '%s' for writing", path.c_str());
    }
    return output.write(data) && output.close();
}

}  // namespace

bool file::open(const std::string& path, const char* mode) {
    close();
    m_file = cal::fs::CalFile(fopen_FS(path.c_str(), mode));
    return is_open();
}

std::size_t file::read(byte_span buffer) {
    return buffer.empty() ? 0 : fread_FS(buffer.data(), 1, buffer.size(), handle());
}

bool file::write(byte_view data) {
    return data.empty() || fwrite_FS(data.data(), data.size(), 1, handle()) == 1;
}

bool file::flush() {
    return fflush_FS(handle()) == 0;
}

bool file::seek(std::size_t offset) {
    return fseek_FS(handle(), static_cast<long>(offset), SEEK_SET) == 0;
}

std::optional<std::size_t> file::size() {
    const auto end = fseek_FS(handle(), 0, SEEK_END) == 0 ? ftell_FS(handle()) : -1;
    return end < 0 ? std::nullopt : std::optional(static_cast<std::size_t>(end));
}

file_FS* file::handle() const {
    if (!is_open()) {
        ZELT_RAISE("Invalid file handle");
    }
    return m_file.get();
}

bytes readfile(const std::string& path) {
    if (path == standard_io_path) {
        return read_standard_input();
    }
    file input(path, "rb");
    if (!input.is_open()) {
        ZELT_RAISE("failed to open '%s' for reading", path.c_str());
    }
    const std::optional<std::size_t> size = input.size();
    if (size > max_whole_file_size) {
        ZELT_RAISE("'%s' is too large", path.c_str());
    }
    bytes content(size.value_or(0));
    if (!size || !input.seek(0) || input.read(content) != content.size()) {
        ZELT_RAISE("failed to read '%s'", path.c_str());
    }
    return content;
}

void writefile(const std::string& path, byte_view data) {
    if (!(path == standard_io_path ? write_standard_output(data) : replace_file(path, data))) {
        ZELT_RAISE("failed to write '%s'", path.c_str());
    }
}

int mkdir_for_path(const std::string& path) {
    ZELT_DETAIL("%s: %s", __func__, path.c_str());
    const std::size_t separator = path.rfind('/');
    if (path == "/flash0" || separator == std::string::npos) {
        return 0;
    }
    const std::string directory = path.substr(0, separator);
    if (is_directory(directory)) {
        return 0;
    }
    int result = mkdir_for_path(directory);
    if (result == 0) {
        result = mkdir_FS(directory.c_str(), fs::kModePermissions);
    }
    if (result != 0) {
        ZELT_DETAIL("failed to create directory '%s' (%s)", directory.c_str(), std::strerror(errno));
    }
    return result;
}

bool require_file(const std::string& path, const char* kind, std::string& report) {
    if (file(path, "rb").is_open()) {
        return true;
    }
    report = fmt("%s file '%s' not present, cannot make security context", kind, path.c_str());
    ZELT_NOTICE("%s", report.c_str());
    return false;
}

bool exists(const std::string& path) {
    return access_FS(path.c_str()) == 0;
}

bool is_directory(const std::string& path) {
    return CalIsDir(path.c_str()) == 0;
}

std::optional<std::size_t> file_size(const std::string& path) {
    filestat_FS status;
    return CalStat(path.c_str(), &status) == 0 ? std::optional<std::size_t>(status.size) : std::nullopt;
}

void erase_file(const std::string& path) {
    CalUnlinkSync(path.c_str());
}

}  // namespace zelt
