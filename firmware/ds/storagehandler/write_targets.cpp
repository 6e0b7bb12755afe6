#include "ds/storagehandler/write_targets.h"

#include "cc/text.h"
#include "ds/storagehandler/file_names.h"
#include "fs/mount/board_flash.h"
#include "fs/wrappers/cal_fs.h"

namespace ds::storagehandler {
namespace {

constexpr std::uint32_t kMaxFlashFileSize = 16 * 1024 * 1024;

bool isApplication(Fpi id) {
    return fpi::kApplications.contains(id) || fpi::kCustomApplications.contains(id) ||
           fpi::kGlobalApplications.contains(id);
}

bool hasUsableExtension(const Request& request) {
    const std::string extension = request.fileHeader.extensionText();
    // In the EEPROM an empty tag marks a removed block.
    return request.fpi == fpi::kBootFlash ||
           (isHarmlessExtension(extension) && !(extension.empty() && isEepromFile(request.fpi)));
}

std::string namedFileIn(const std::string& folder, const Request& request) {
    return folder + "/" + stemFor(request.fpi, request.fileIndex) + "." + request.fileHeader.extensionText();
}

std::string manifestFileIn(const std::string& folder, const std::string& extension) {
    return folder + "/Ostrel." + extension;
}

}  // namespace

bool WriteTargets::checkFileIndex(const Request& request) const {
    if (!isEepromFile(request.fpi)) {
        return true;
    }
    mStores.log.makeLine1() << "partition Count:" << mStores.eeprom.partitions().size();
    cal::IPartition* partition = mStores.partition(*partitionOf(request.fpi));
    if (partition == nullptr) {
        return true;
    }
    const std::uint32_t count = partition->initBlocks();
    mStores.log.makeLine1() << "Blocks Count:" << count;
    return count + 1 == request.fileIndex;
}

ReturnCode WriteTargets::getFileWriteArea(const Request& request, FileLocation& target) const {
    if (request.fpi == fpi::kDebugSignals) {
        return RC_ERROR_UNSUPPORTED_COMMAND;
    }
    if (!hasUsableExtension(request)) {
        return mStores.refuse(RC_ERROR_UNSUPPORTED_FILE_EXTENSION, "The extension cannot be part of a file name");
    }
    if (isEepromFile(request.fpi)) {
        return writeAreaSuitable(*partitionOf(request.fpi), target);
    }
    if (fpi::kOptions.contains(request.fpi)) {
        mStores.log.makeLine1() << "FPI is for Options customization";
        target.path = mStores.volumes.constructOptionsCustomizationPath(request.fpi, request.fileIndex,
                                                                        request.fileHeader.extensionText());
        return RC_OK;
    }
    if (mStores.volumes.flash.empty()) {
        return mStores.refuse(RC_ERROR_ACTION_FAILED, "No flash fs");
    }
    return resolveOnFlash(request, target.path);
}

ReturnCode WriteTargets::resolveOnFlash(const Request& request, std::string& path) const {
    const Fpi id = request.fpi;
    const std::string extension = request.fileHeader.extensionText();
    if (isApplication(id)) {
        path = applicationPath(request);
    } else if (fpi::kFakeNodes.contains(id)) {
        path = namedFileIn(fpi::kFakeNodes.folderIn(kFakeNodesFolder, id), request);
    } else if (id == fpi::kFirmware) {
        path = firmwarePath(request);
        if (path.empty()) {
            mStores.log.makeLine4() << "Extension " << cc::peerText(extension) << " is not supported";
            return RC_ERROR_UNSUPPORTED_FILE_EXTENSION;
        }
    } else if (id == fpi::kBootFlash) {
        path = kBootFlashDevice;
    } else if (const char* folder = id == fpi::kGlobalModels ? kGlobalModelsFolder : writableNamedFilesFolder(id)) {
        path = buildPath(folder, request);
        if (path.empty()) {
            mStores.log.makeLine4() << "Unable to get file write area for FPI " << id;
            return RC_ERROR_ACTION_FAILED;
        }
    } else if (id == fpi::kSecurityManifest && isOneOf(extension, kManifestExtensions)) {
        path = manifestFileIn(kMetaFolder, extension);
        mStores.log.makeLine1() << "File extension=." << cc::peerText(extension) << " FPI=" << id << " set path "
                                << cc::peerText(path);
    } else {
        return mStores.refuse(RC_ERROR_INVALID_FILE_PATH_IDENTIFIER, "File path identifier ", id, " is unfamiliar");
    }
    return RC_OK;
}

std::string WriteTargets::applicationPath(const Request& request) const {
    mStores.log.makeLine1() << "FPI is for PLC application";
    const std::string folder = mStores.volumes.constructApplicationPath(request.fpi);
    const std::string extension = request.fileHeader.extensionText();
    return isOneOf(extension, kManifestExtensions) ? manifestFileIn(folder + "/META", extension)
                                                   : namedFileIn(folder, request);
}

std::string WriteTargets::firmwarePath(const Request& request) const {
    const std::string extension = request.fileHeader.extensionText();
    if (isOneOf(extension, kDataModelExtensions)) {
        return namedFileIn(namedFilesFolder(fpi::kFirmware), request);
    }
    if (isOneOf(extension, kManifestExtensions)) {
        return manifestFileIn(kMetaFolder, extension);
    }
    if (isOneOf(extension, kFirmwareExtensions)) {
        return mFirmwarePath;
    }
    return isOneOf(extension, kBitstreamExtensions) ? mBitstreamPath : "";
}

std::string WriteTargets::buildPath(const std::string& folder, const Request& request) const {
    if (!mStores.files.dirExists(folder) && mStores.files.dirCreate(folder) != 0) {
        mStores.log.makeLine5() << folder << " does not exist";
        return {};
    }
    return namedFileIn(folder, request);
}

ReturnCode WriteTargets::writeAreaSuitable(std::uint8_t partitionIndex, FileLocation& target) const {
    target.partition = mStores.partition(partitionIndex);
    if (target.partition == nullptr) {
        return mStores.refuse(RC_ERROR_INVALID_PARTITION_COUNT, "Request to write to partition ",
                              unsigned{partitionIndex}, ". However we have only ", mStores.eeprom.partitions().size(),
                              " partitions");
    }
    if (mStores.eeprom.isEraseRestricted()) {
        return mStores.refuse(RC_ERROR_ACTION_FAILED,
                              "Received request to write to EEPROM, however EEPROM is readonly!");
    }
    if (!target.partition->blocks().empty()) {
        const cal::IBlock& last = *target.partition->blocks().back();
        mStores.log.makeLine1() << "Global OFFSET:" << last.offset();
        mStores.log.makeLine1() << "Global SIZE:" << last.header().size;
        target.blockOffset = static_cast<std::uint32_t>(last.offset() + last.header().extent());
    }
    return RC_OK;
}

bool WriteTargets::enoughFreeSpace(const FileLocation& target, std::uint32_t size) const {
    // The boot device reaches over the crash area, but an image that ran into it would lose its tail to the next
    // fatal stop, and the first stage would then load a broken boot loader.
    if (target.path == kBootFlashDevice) {
        return size <= fs::kCrashFlashRegion.base - fs::kBootFlashRegion.base;
    }
    if (!target.inEeprom()) {
        return size <= kMaxFlashFileSize && fitsOnItsVolume(target.path, size);
    }
    const std::uint32_t available = target.partition->freeSpace();
    mStores.log.makeLine1() << "storageMedium EEPROM spaceAvailable " << available;
    return cal::BlockHeader{.size = size}.extent() <= available;
}

// The announced size is known at the open, so a file that cannot fit is refused before any of it is sent. Whether one
// that seems to fit does, the blocks of its entry decide, and the write tells.
bool WriteTargets::fitsOnItsVolume(const std::string& path, std::uint32_t size) const {
    // The file does not exist yet, so its volume is asked by name.
    const std::string volume = path.substr(0, path.find('/', 1));
    CalVolumeUsage usage;
    if (CalGetVolumeUsage(volume.c_str(), &usage) != 0) {
        return true;
    }
    mStores.log.makeLine1() << "storageMedium flash spaceAvailable " << usage.freeBytes;
    return size <= usage.freeBytes;
}

void WriteTargets::learnImagePaths() {
    const auto find = [](Extensions extensions, zelt::component_type type, const char* complaint) {
        std::string path = getXFromSecutityManifest(extensions, kManifestFile, type);
        if (path.empty()) {
            throw std::runtime_error(complaint);
        }
        return path;
    };
    mBitstreamPath = find(kBitstreamExtensions, zelt::component_type::bit, "no bitstream file found in manifest!");
    mFirmwarePath = find(kFirmwareExtensions, zelt::component_type::bin, "no fw file found in manifest!");
}

}  // namespace ds::storagehandler
