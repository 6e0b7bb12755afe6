#include "ds/storagehandler/file_reader.h"

#include <cinttypes>
#include <ios>
#include <utility>

#include "cc/crc.h"
#include "cc/text.h"
#include "ds/storagehandler/file_names.h"

namespace ds::storagehandler {
namespace {

constexpr std::uint32_t kChunkSize = 100;

}  // namespace

Response FileReader::openFileForRead(const Request& request) {
    mStores.log.makeLine2() << "Entered Reading State.";
    Response response(OPEN_FILE_READ_RESPONSE, open(request));
    response.fileHandle = kFileHandle;
    response.fpi = request.fpi;
    response.fileIndex = request.fileIndex;
    if (response.returnCode == RC_OK) {
        response.fileHeader = mSource.entry.header;
    }
    return response;
}

Response FileReader::read(const Request& request) {
    mStores.log.makeLine0() << "Reading.";
    cc::Bytes chunk;
    Response response(NEXT_READ_RESPONSE, readChunk(request, chunk));
    response.fileHandle = request.fileHandle;
    if (response.returnCode == RC_OK) {
        response.fileOffset = mPosition;
        response.data = std::move(chunk);
    }
    return response;
}

Response FileReader::closeFileForRead(const Request& request) {
    mStores.log.makeLine2() << "Entered previous State.";
    Response response(CLOSE_FILE_READ_RESPONSE, close(request));
    response.fileHandle = request.fileHandle;
    return response;
}

void FileReader::abandon() {
    releaseFile();
}

ReturnCode FileReader::open(const Request& request) {
    mPosition = 0;
    if (request.fileIndex == 0) {
        return mStores.refuse(RC_ERROR_INVALID_FILE_INDEX, "SHSR::openFileForRead(): Invalid file index requested");
    }
    // The saved values are known, but they are no file.
    if (request.fpi == fpi::kSavedValues && !mStores.volumes.flash.empty()) {
        return RC_ERROR_INVALID_FILE_INDEX;
    }
    const bool available = request.fpi != fpi::kReports || generateReport(request.fileIndex);
    auto found = available ? mCatalogue.find(request.fpi, request.fileIndex) : std::nullopt;
    if (!found) {
        return mStores.refuse(RC_ERROR_FILE_NOT_FOUND,
                              "SHSR::openFileForRead(): Invalid File Path Identifier requested");
    }
    // Taken over, rather than copied into the room of the longest path read so far, which a host would choose.
    mSource = std::move(*found);
    if (!mSource.location.inEeprom()) {
        return openFlashFile();
    }
    const bool lacksCrc = request.fpi != fpi::kOperatingData && mSource.entry.header.crc == FileHeader::kUnknownCrc;
    return lacksCrc ? computeMissingEepromCrc() : RC_OK;
}

ReturnCode FileReader::openFlashFile() {
    try {
        mCatalogue.measure(mSource);
    } catch (const std::ios_base::failure& error) {
        return mStores.refuse(RC_ERROR_FILE_NOT_FOUND, error.what());
    }
    mFile = mStores.files.openFile(mSource.location.path.c_str(), "rb");
    return mFile != nullptr ? RC_OK : RC_ERROR_FILE_API_FAILED;
}

ReturnCode FileReader::computeMissingEepromCrc() {
    mStores.log.makeLine1() << "SHSR::openFileForRead(): checksum not available (0xFFFFFFFF)!";
    FileHeader& header = mSource.entry.header;
    cc::Crc32 crc;
    std::array<std::uint8_t, kChunkSize> buffer{};
    for (std::uint32_t done = 0; done < header.size;) {
        const std::uint32_t wanted = std::min(kChunkSize, header.size - done);
        const std::uint32_t count =
            mSource.location.partition->read(mSource.location.dataOffset() + done, buffer.data(), wanted);
        done += count;
        if (count != wanted) {
            // The CRC stays unknown: that of a part would vouch for the wrong bytes.
            return mStores.refuse(RC_OK, "Read for CRC: Failed to Read from Eeprom. Should have read: ", header.size,
                                  ", actually read: ", done);
        }
        crc.update(cc::ByteView(buffer).first(count));
    }
    header.crc = crc.value();
    mStores.log.makeLine1() << "SHSR::openFileForRead(): Replace with calculated checksum: 0x"
                            << cc::format("%" PRIX32, header.crc);
    return RC_OK;
}

bool FileReader::generateReport(std::uint8_t index) const {
    const ReportCallback callback = mReports(index);
    if (!callback) {
        mStores.log.makeLine5() << "No callback registered: " << static_cast<char>(index);
        return false;
    }
    const std::string folder = namedFilesFolder(fpi::kReports);
    const std::string path = folder + "/" + stemFor(fpi::kReports, index) + ".md";
    const auto require = [&](bool condition, const std::string& complaint) {
        if (!condition) {
            throw std::ios_base::failure(complaint + " \"" + path + "\"");
        }
    };
    const std::string text = callback();
    mStores.files.dirCreate(folder);
    file_FS* file = mStores.files.openFile(path.c_str(), "wb");
    require(file != nullptr, "File error");
    const bool written = mStores.files.write(text.data(), 1, text.size(), file) == text.size();
    const bool closed = mStores.files.closeFile(file) == 0;
    require(written, "could not write all data");
    require(closed, "close failed");
    return true;
}

ReturnCode FileReader::readChunk(const Request& request, cc::Bytes& chunk) {
    if (request.fileHandle != kFileHandle) {
        return mStores.refuse(RC_ERROR_INVALID_FORMAT, "Read File: Invalid File Handle.");
    }
    if (request.fileOffset != mPosition) {
        return mStores.refuse(RC_ERROR_INVALID_OFFSET, "Read File: Invalid File Offset. msg.getFileOffset()",
                              request.fileOffset, " mOpenFile.writtenLength ", mPosition);
    }
    const FileLocation& location = mSource.location;
    const std::uint32_t length = std::min(kChunkSize, mSource.entry.header.size - mPosition);
    chunk.resize(length);
    const std::size_t count = location.inEeprom()
                                  ? location.partition->read(location.dataOffset() + mPosition, chunk.data(), length)
                                  : mStores.files.read(chunk.data(), 1, length, mFile);
    if (count != length) {
        return mStores.refuse(RC_ERROR_ACTION_FAILED,
                              location.inEeprom() ? "Read: Failed to Read from Eeprom. Should have read: "
                                                  : "Read: Failed to Read the file. Should have read: ",
                              length, ", actually read: ", count);
    }
    mPosition += length;
    return RC_OK;
}

ReturnCode FileReader::close(const Request& request) {
    if (request.fileHandle != kFileHandle) {
        return mStores.refuse(RC_ERROR_INVALID_FORMAT, "Read File Close: Invalid File Handle.");
    }
    if (mPosition != mSource.entry.header.size) {
        return mStores.refuseUnfinished(mSource.entry.header.size, mPosition);
    }
    return releaseFile() == 0 ? RC_OK : RC_ERROR_FILE_API_FAILED;
}

int FileReader::releaseFile() {
    return mFile != nullptr ? mStores.files.closeFile(std::exchange(mFile, nullptr)) : 0;
}

}  // namespace ds::storagehandler
