/*
 * Maps each OpenMode to the text that fopen_FS expects and keeps the handle with one owner across
 * moves, so that it is closed once.
 */
#include "fs/wrappers/cal_file.h"

#include "fs/wrappers/cal_fs.h"

namespace cal::fs {
namespace {

const char* modeText(OpenMode mode) {
    switch (mode) {
        case OpenMode::Read: return "rb";
        case OpenMode::ReadWrite: return "r+b";
        case OpenMode::Write: return "wb";
        case OpenMode::WriteRead: return "w+b";
        case OpenMode::Append: return "ab";
    }
    return nullptr;
}

}  // namespace

CalFile::CalFile(const CalPath& path, OpenMode mode) : mFile(fopen_FS(path.c_str(), modeText(mode))) {}

CalFile& CalFile::operator=(CalFile&& other) noexcept {
    if (this != &other) {
        // The file held until now is closed first, and its result is dropped.
        close();
        mFile = std::exchange(other.mFile, nullptr);
    }
    return *this;
}

int CalFile::close() {
    // The member is emptied first, so a later close, or the destructor, does nothing.
    return mFile != nullptr ? fcloseFlushed(std::exchange(mFile, nullptr)) : 0;
}

}  // namespace cal::fs
