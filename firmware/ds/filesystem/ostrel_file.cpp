/*
 * Carries out the IFile operations on one open stream and turns its results into codes. Each
 * operation but Close first passes through check, and the stream's own error flag serves as the
 * memory of earlier failures.
 */
#include "ds/filesystem/ostrel_file.h"

namespace ds::filesystem {

using cal::fs::OpenMode;

// The order decides the answer: writing to a closed file that was opened for reading gives
// NotOpen, not WrongAccess.
Code OstrelFile::check(bool accessAllowed) const {
    if (!isOpen()) {
        return Code::NotOpen;
    }
    if (ferror_FS(mFile.get()) != 0) {
        return Code::EarlierError;
    }
    return accessAllowed ? Code::Ok : Code::WrongAccess;
}

Result<std::uint32_t> OstrelFile::GetSize() {
    if (const Code code = check(); code != Code::Ok) {
        return {code};
    }
    filestat_FS status;
    if (stat_FS(mPath.c_str(), &status) != 0) {
        return {Code::Failed};
    }
    // The braces refuse a narrowing conversion, so this compiles only while the size type fits 32
    // unsigned bits.
    return {Code::Ok, status.size};
}

Result<std::uint32_t> OstrelFile::GetPosition() {
    if (const Code code = check(); code != Code::Ok) {
        return {code};
    }
    const long position = ftell_FS(mFile.get());
    // Tested before the cast, which would turn -1 into 4294967295.
    if (position < 0) {
        return {Code::PositionFailed};
    }
    return {Code::Ok, static_cast<std::uint32_t>(position)};
}

Code OstrelFile::SetPosition(std::uint32_t position) {
    if (const Code code = check(); code != Code::Ok) {
        return code;
    }
    return fseek_FS(mFile.get(), static_cast<long>(position), SEEK_SET) == 0 ? Code::Ok : Code::PositionFailed;
}

Result<std::uint32_t> OstrelFile::Read(gsl::span<std::uint8_t> buffer) {
    if (const Code code = check(mMode != OpenMode::Write && mMode != OpenMode::Append); code != Code::Ok) {
        return {code};
    }
    const std::size_t count = fread_FS(buffer.data(), 1, buffer.size(), mFile.get());
    // Asked again because a short count alone does not tell an error from the end of the file.
    if (const Code code = check(); code != Code::Ok) {
        return {code};
    }
    // With 10 bytes left and a buffer of 64, the count is 10 and the end is flagged, so the result
    // is Ok with 10.
    if (count < buffer.size() && feof_FS(mFile.get()) == 0) {
        return {Code::ReadFailed};
    }
    return {Code::Ok, static_cast<std::uint32_t>(count)};
}

Code OstrelFile::Write(gsl::span<const std::uint8_t> data) {
    if (const Code code = check(mMode != OpenMode::Read); code != Code::Ok) {
        return code;
    }
    return fwrite_FS(data.data(), 1, data.size(), mFile.get()) == data.size() ? Code::Ok : Code::WriteFailed;
}

Code OstrelFile::Flush() {
    if (const Code code = check(); code != Code::Ok) {
        return code;
    }
    return fflush_FS(mFile.get()) == 0 ? Code::Ok : Code::Failed;
}

Code OstrelFile::Close() {
    // Skips check so that a file with an error can still be closed.
    if (!isOpen()) {
        return Code::NotOpen;
    }
    return mFile.close() == 0 ? Code::Ok : Code::Failed;
}

}  // namespace ds::filesystem
