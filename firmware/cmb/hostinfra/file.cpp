#include "cmb/hostinfra/file.h"

#include <cerrno>
#include <ios>

#include "cc/text.h"
#include "fs/wrappers/cal_fs.h"

namespace cmb::hostinfra::fs {
namespace {

template <typename... Parts>
[[noreturn]] void throwFileError(const Parts&... parts) {
    const std::error_code code(errno, std::iostream_category());
    throw std::ios_base::failure(cc::concat(parts...), code);
}

}  // namespace

void CmbPath::mkdirRecursive() const {
    if (CalPath::mkdirRecursive() != 0) {
        throwFileError("Failed to create directory \"", string(), "\" recursively");
    }
}

CmbFile::CmbFile(const CmbPath& path, cal::fs::OpenMode mode) : CalFile(path, mode), mPath(path.string()) {
    if (get() == nullptr) {
        throwFileError("Failed to open file \"", mPath, "\"");
    }
}

void CmbFile::write(const void* data, std::size_t size, std::size_t count) {
    constexpr auto kError = static_cast<std::size_t>(-1);
    const std::size_t result = fwrite_FS(data, size, count, get());
    const std::size_t written = result == kError ? 0 : result;
    if (written < count) {
        throwFileError("Failed to write ", count - written, " out of ", count, " objects");
    }
    if (written > count) {
        throwFileError("Failed, ", written - count, " more objects than the requested ", count, " were written");
    }
}

void CmbFile::close() {
    if (CalFile::close() != 0) {
        throwFileError("Failed to close file \"", mPath, "\"");
    }
}

cc::Bytes readFile(const CmbPath& path) {
    const CmbFile file(path, cal::fs::OpenMode::Read);
    filestat_FS status;
    if (CalStat(path.c_str(), &status) != 0) {
        throwFileError("Failed to determine size of \"", path.string(), "\"");
    }
    cc::Bytes bytes(status.size);
    const std::size_t count = bytes.empty() ? 0 : fread_FS(bytes.data(), 1, bytes.size(), file.get());
    if (count == 0) {
        throwFileError("Failed to read from file");
    }
    if (count != bytes.size()) {
        throwFileError("Failed to read from file \"", path.string(), "\"");
    }
    return bytes;
}

}  // namespace cmb::hostinfra::fs
