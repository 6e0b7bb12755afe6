/*
 * The handle's own write() and close() cope with being empty, and close() moves the file out
 * first, so it is destroyed on return.
 */
#include "cal/cpudriver/crash_fs.h"

#include <cerrno>

namespace cal::fs {
namespace {

int failAsEmpty() {
    errno = EBADF;
    return -1;
}

}  // namespace

int CrashFs::CrashFile::write(const char* data, unsigned size, unsigned count) {
    return mFile ? static_cast<int>(mFile->write(data, size, count)) : failAsEmpty();
}

int CrashFs::CrashFile::close() {
    const cc::pmr::unique_ptr<FileImpl> file = std::move(mFile);
    return file ? file->close() : failAsEmpty();
}

}  // namespace cal::fs
