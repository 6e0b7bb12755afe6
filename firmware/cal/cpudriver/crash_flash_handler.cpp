/*
 * Collects text in a 100-character buffer and appends it to the crash file behind a 9-byte header.
 * The first writeBuffer() calls init(), which either gives up and leaves the handle empty, or
 * erases the file and writes a provisional header. Later text is counted in mHeader.length, and
 * close() writes the header again with that count.
 */
#include "cal/cpudriver/crash_flash_handler.h"

#include <algorithm>

#include "cc/bytes.h"

namespace cal::cpudriver {
namespace {

constexpr const char* kWriteError = "CompleteWrite error";

}  // namespace

CrashFlashHandler::Writer::~Writer() {
    // A dump shorter than the buffer has not been initialised yet, so it is written here; after
    // close() or giveUp() neither test holds.
    if (mFile || !mInitialised) {
        static_cast<void>(close());
    }
}

void CrashFlashHandler::Writer::putc(char character) {
    mBuffer[mBuffered++] = character;
    if (mBuffered == mBuffer.size()) {
        writeBuffer();
    }
}

bool CrashFlashHandler::Writer::close() {
    writeBuffer();
    mHeader.flags &= static_cast<std::uint8_t>(~Header::kIncomplete);
    if (!mFile || !writeHeader(mHeader)) {
        setError(kWriteError);
    }
    if (mFile.close() != 0) {
        setError("close error");
        return false;
    }
    return true;
}

void CrashFlashHandler::Writer::init() {
    mInitialised = true;
    mFile = mStore->open();

    constexpr Header kErased;
    const Header old = readHeader();
    // Erased flags read 0xFF, which has kNotRead set, so only isNew keeps blank flash from
    // counting as an unread dump.
    const bool isNew = old.format == kErased.format && old.sequence == kErased.sequence;
    if (!isNew && (old.flags & Header::kNotRead) != 0) {
        return giveUp("Earlier crashdump not read. Skipping overwrite");
    }
    if (mFile->erase() != 0) {
        return giveUp(isNew ? "cannot erase on new init" : "cannot erase earlier read");
    }

    const auto next = static_cast<std::uint16_t>(old.sequence + 1);
    // 41 gives 42, but 0xFFFE gives 1, because 0xFFFF stands for erased. Length and flags stay all
    // ones, so a dump cut short reads as unread and incomplete, and close() has only bits to
    // clear.
    mHeader = {.format = Header::kFormat, .sequence = isNew || next == kErased.sequence ? std::uint16_t{1} : next};
    if (!writeHeader(mHeader)) {
        giveUp("Header write failed");
    }
    mHeader.length = 0;
}

// A header that cannot be read counts as erased.
CrashFlashHandler::Writer::Header CrashFlashHandler::Writer::readHeader() {
    std::array<std::uint8_t, Header::kSize> bytes{};
    if (mFile->seek(0) != 0 || mFile->read(bytes.data(), Header::kSize, 1) != 1) {
        return {};
    }
    cc::ByteReader reader(bytes);
    return {reader.le<std::uint16_t>(), reader.le<std::uint16_t>(), reader.le<std::uint32_t>(), reader.u8()};
}

bool CrashFlashHandler::Writer::writeHeader(const Header& header) {
    std::array<std::uint8_t, Header::kSize> bytes{};
    cc::ByteWriter(bytes).le(header.format).le(header.sequence).le(header.length).u8(header.flags);
    return mFile->seek(0) == 0 && mFile->write(bytes.data(), Header::kSize, 1) == 1;
}

// Text beyond the end of the area is dropped without an error: the dump is complete as far as it goes.
void CrashFlashHandler::Writer::writeBuffer() {
    if (!mInitialised) {
        init();
    }
    const unsigned buffered = std::exchange(mBuffered, 0);
    if (!mFile) {
        return;
    }
    // With a size of 1024 and 1000 characters written, 1024 - 9 - 1000 leaves room for 15.
    const auto room = static_cast<unsigned>(mFile->size() - Header::kSize - mHeader.length);
    const unsigned wanted = std::min(buffered, room);
    const unsigned written = wanted != 0 ? mFile->write(mBuffer.data(), 1, wanted) : 0;
    mHeader.length += written;
    if (written != wanted) {
        setError(kWriteError);
    }
}

void CrashFlashHandler::Writer::setError(const char* text) {
    mError = mError != nullptr ? mError : text;
}

void CrashFlashHandler::Writer::giveUp(const char* text) {
    mFile.close();
    setError(text);
}

}  // namespace cal::cpudriver
