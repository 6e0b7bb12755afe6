#include "ds/util/io/file.h"

#include <cerrno>

#include "ds/util/io/path.h"
#include "fs/wrappers/cal_file.h"

namespace ds::util::io {

cc::Bytes File::ReadAllBytes(const std::string& path) {
    cal::fs::CalFile file(cal::fs::CalPath(makeAbsPath(path)), cal::fs::OpenMode::Read);
    if (!file) {
        throwPathError("File error ", path, errno);
    }
    filestat_FS status;
    if (stat_FS(path.c_str(), &status) != 0) {
        throwPathError("File size error ", path, errno);
    }
    cc::Bytes bytes(status.size);
    if (!bytes.empty() && fread_FS(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        throwPathError("File read error ", path, errno);
    }
    if (file.close() != 0) {
        throwPathError("close failed ", path, errno);
    }
    return bytes;
}

}  // namespace ds::util::io
