#include "ds/storagehandler/file_writer.h"

#include <cerrno>
#include <utility>

#include "cc/text.h"
#include "ds/util/io/path.h"
#include "fs/port/errors.h"

namespace ds::storagehandler {
namespace {

// Advice to the host. Longer chunks are taken too.
constexpr std::uint16_t kAnnouncedChunkSize = 1000;

// A full volume is told apart from a failing one: a smaller file mends the first, and the host must hear which it is.
ReturnCode fileApiFailure() {
    return errno == fs::kNoSpace ? RC_ERROR_LACK_MEMORY_FOR_FILE : RC_ERROR_FILE_API_FAILED;
}

}  // namespace

Response FileWriter::openFileForWrite(const Request& request) {
    mStores.log.makeLine2() << "OpenFileForWrite";
    Response response(OPEN_FILE_WRITE_RESPONSE, open(request));
    response.fileHandle = kFileHandle;
    response.maxDataLength = kAnnouncedChunkSize;
    return response;
}

Response FileWriter::write(const Request& request) {
    mStores.log.makeLine0() << "Entering write().";
    Response response(NEXT_WRITE_RESPONSE, writeChunk(request));
    response.fileHandle = request.fileHandle;
    response.fileOffset = response.returnCode == RC_OK ? mWrittenLength : 0;
    return response;
}

Response FileWriter::closeFileForWrite(const Request& request) {
    mStores.log.makeLine2() << "CloseFileForWrite";
    Response response(CLOSE_FILE_WRITE_RESPONSE, close(request));
    response.fileHandle = request.fileHandle;
    return response;
}

void FileWriter::abandon() {
    if (mFile != nullptr) {
        releaseFile();
        removePartialFile();
    }
}

ReturnCode FileWriter::open(const Request& request) {
    mTarget = {};
    mHeader = request.fileHeader;
    mWrittenLength = 0;
    if (!mTargets.checkFileIndex(request)) {
        return mStores.refuse(RC_ERROR_INVALID_FILE_INDEX, "Format error, index not supported");
    }
    if (const ReturnCode result = mTargets.getFileWriteArea(request, mTarget); result != RC_OK) {
        return mStores.refuse(result, "Write File Open: File Path Identifier not accepted.");
    }
    if (!mTargets.enoughFreeSpace(mTarget, mHeader.size)) {
        return mStores.refuse(RC_ERROR_LACK_MEMORY_FOR_FILE, "Write File Open: lack of memory.");
    }
    mStores.files.removeFile(kStartupConfigMonitor);
    if (mTarget.inEeprom()) {
        return RC_OK;
    }
    const ReturnCode opened = mTarget.path == kBootFlashDevice ? openBootFlash() : openFlashFileForWriting();
    // The boot flash is opened before it is measured, and a refused open leaves no file behind.
    if (opened != RC_OK && mFile != nullptr) {
        mStores.log.makeLine1() << "Write File Open: close response: "
                                << mStores.files.closeFile(std::exchange(mFile, nullptr));
    }
    return opened;
}

ReturnCode FileWriter::openFlashFileForWriting() {
    ICalFSFacade& files = mStores.files;
    const std::string folder = util::io::parentPath(mTarget.path);
    mStores.log.makeLine2() << "Write File Open: path.parent_path= " << cc::peerText(folder) << "/"
                            << cc::peerText(util::io::leafName(mTarget.path));
    if (files.fileExists(mTarget.path.c_str()) == 0) {
        return mStores.refuse(RC_ERROR_FILE_API_FAILED,
                              "Write File Open: Failed to Open New Flash File. File already exists");
    }
    if (!files.dirExists(folder)) {
        files.dirCreate(folder);
    }
    mFile = files.openFile(mTarget.path.c_str(), "wb");
    if (mFile == nullptr) {
        return mStores.refuse(fileApiFailure(), "Write File Open: Failed to Open Flash File. Errno ", errno);
    }
    return RC_OK;
}

ReturnCode FileWriter::openBootFlash() {
    ICalFSFacade& files = mStores.files;
    const auto fail = [&](const auto&... reason) { return mStores.refuse(RC_ERROR_FILE_API_FAILED, reason...); };
    mFile = files.openFile(kBootFlashDevice, "rb+");
    if (mFile == nullptr) {
        return fail("Write File Open: Failed to Open Boot Flash File.");
    }
    if (files.seek(mFile, 0, SEEK_END) != 0) {
        return fail("seek(mOpenFile.filePtr, 0, SEEK_END) failed, errno ", errno);
    }
    if (files.flush(mFile) != 0) {
        return fail("Failed to flush pending flash writes before calling ftell");
    }
    const long size = files.tell(mFile);
    if (size < 0) {
        return fail("tell() failed, errno ", errno);
    }
    mStores.log.makeLine1() << "mOpenFile.fileSize: " << size;
    if (files.seek(mFile, 0, SEEK_SET) != 0) {
        return fail("seek(mOpenFile.filePtr, 0, SEEK_SET) failed, errno ", errno);
    }
    return files.flush(mFile) == 0 ? RC_OK : fail("failed to flush pending flash writes after calling ftell");
}

ReturnCode FileWriter::writeChunk(const Request& request) {
    const auto length = static_cast<std::uint32_t>(request.data.size());
    if (request.fileHandle != kFileHandle) {
        return mStores.refuse(RC_ERROR_FILE_HANDLE_MISMATCH, "Write File: Invalid File Handle.");
    }
    if (request.fileOffset != mWrittenLength) {
        return mStores.refuse(RC_ERROR_INVALID_OFFSET, "Write File: Invalid File Offset. msg.getFileOffset()",
                              request.fileOffset, " mOpenFile.writtenLength ", mWrittenLength);
    }
    // The room was checked for the declared size only.
    if (length > mHeader.size - mWrittenLength) {
        return mStores.refuse(RC_ERROR_INVALID_OFFSET, "Write File: Data beyond the declared size of ", mHeader.size);
    }
    if (mTarget.inEeprom()) {
        const std::uint32_t written =
            mTarget.partition->write(mTarget.dataOffset() + mWrittenLength, request.data.data(), length);
        if (written != length) {
            return mStores.refuse(RC_ERROR_FILE_API_FAILED,
                                  "Write: Failed to Write to Eeprom File. Data Size: ", length, "Written: ", written);
        }
    } else if (const std::size_t written = mStores.files.write(request.data.data(), 1, length, mFile);
               written != length) {
        return mStores.refuse(fileApiFailure(), "Write: Failed to Write to Flash File. Data Size: ", length,
                              " Written: ", written, " errno ", errno);
    }
    mWrittenLength += length;
    return RC_OK;
}

ReturnCode FileWriter::close(const Request& request) {
    if (request.fileHandle != kFileHandle) {
        return mStores.refuse(RC_ERROR_FILE_HANDLE_MISMATCH, "Write File Close: Invalid File Handle.");
    }
    if (mWrittenLength != mHeader.size) {
        return mStores.refuseUnfinished(mHeader.size, mWrittenLength);
    }
    return mTarget.inEeprom() ? closeEepromFile() : closeFlashFile();
}

ReturnCode FileWriter::closeFlashFile() {
    if (releaseFile() != 0) {
        removePartialFile();
        return mStores.refuse(RC_ERROR_FILE_API_FAILED, "Write File Close: Failed To Close Flash File.");
    }
    if (mTarget.path == kManifestFile) {
        mTargets.learnImagePaths();
    }
    return RC_OK;
}

ReturnCode FileWriter::closeEepromFile() {
    cal::IPartition& partition = *mTarget.partition;
    if (!partition.writeEndMarker(mTarget.dataOffset() + mWrittenLength)) {
        return mStores.refuse(RC_ERROR_FILE_API_FAILED, "Write File Close: Failed To Write Terminator Block.");
    }
    // The record goes last, over the old end marker: until then the blocks end where they did.
    const auto record = cal::BlockHeader{mHeader.extension, mHeader.crc, mHeader.size}.encode();
    if (partition.write(mTarget.blockOffset, record.data(), cal::BlockHeader::kSize) != record.size()) {
        return mStores.refuse(RC_ERROR_FILE_API_FAILED, "Write File Close: Failed To Write File Header.");
    }
    // The operating data grow towards this file, and must know that it is there.
    partition.initBlocks();
    return RC_OK;
}

int FileWriter::releaseFile() {
    const int result = mStores.files.closeFile(std::exchange(mFile, nullptr));
    mStores.log.makeLine1() << "close response: " << result;
    return result;
}

void FileWriter::removePartialFile() {
    if (mTarget.path != kBootFlashDevice && mStores.files.removeFile(mTarget.path.c_str()) != 0) {
        mStores.log.makeLine5() << "Failed to remove " << cc::peerText(mTarget.path) << " error code " << errno;
    }
}

}  // namespace ds::storagehandler
