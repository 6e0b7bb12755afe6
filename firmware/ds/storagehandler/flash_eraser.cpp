#include "ds/storagehandler/flash_eraser.h"

#include <algorithm>
#include <cerrno>

#include "cc/text.h"
#include "ds/storagehandler/file_names.h"
#include "ds/storagehandler/messages.h"
#include "ds/util/io/directory.h"
#include "ds/util/io/path.h"

namespace ds::storagehandler {
namespace {

constexpr const char* kNodeListFile = "/flash0/nodes/nodes.json";
constexpr const char* kBootCounterFile = "/flash0/startup.mon";
constexpr std::uint16_t kSavedValuesSlot = 1000;
constexpr std::array<std::uint32_t, 2> kKindsOfSavedValues{0x0E71D0B3, 0x0B3150A1};
constexpr auto kWithContents = filesystem::IFileSystem::DirDeleteOpts::Recursive;

bool looksLikeImage(const std::string& name) {
    const auto occurs = [&](std::string_view extension) {
        return name.find("." + std::string(extension)) != std::string::npos;
    };
    return std::any_of(kFirmwareExtensions.begin(), kFirmwareExtensions.end(), occurs) ||
           std::any_of(kBitstreamExtensions.begin(), kBitstreamExtensions.end(), occurs);
}

}  // namespace

ReturnCode FlashEraser::erase(Fpi id, std::uint8_t index) const {
    if (!isErasableFromFlash(id)) {
        return mStores.refuse(RC_ERROR_INVALID_FILE_PATH_IDENTIFIER, "Invalid File Path Identifier");
    }
    if (mStores.volumes.flash.empty()) {
        return index == 0 ? RC_ERROR_INVALID_FILE_PATH_IDENTIFIER : RC_ERROR_ACTION_FAILED;
    }
    if (index != 0) {
        return eraseFile(id, index);
    }
    return eraseFlashFolder(id) ? RC_OK : RC_ERROR_ACTION_FAILED;
}

ReturnCode FlashEraser::eraseFile(Fpi id, std::uint8_t index) const {
    const char* folder = writableNamedFilesFolder(id);
    if (folder == nullptr) {
        return RC_ERROR_INVALID_FILE_PATH_IDENTIFIER;
    }
    const auto names = fileNamesIn(folder);
    if (!names) {
        return RC_ERROR_ACTION_FAILED;
    }
    for (const std::string& name : *names) {
        if (stemOf(name) == stemFor(id, index)) {
            return mStores.files.removeFile((folder + ("/" + name)).c_str()) == 0 ? RC_OK : RC_ERROR_ACTION_FAILED;
        }
    }
    return RC_ERROR_INVALID_FILE_PATH_IDENTIFIER;
}

bool FlashEraser::eraseFlashFolder(Fpi id) const {
    if (id == fpi::kFirmware) {
        return eraseRelease();
    }
    if (fpi::kOptions.contains(id)) {
        return eraseOption(id);
    }
    if (id == fpi::kSavedValues) {
        announceDeletion(kSavedValuesSlot);
        return true;
    }
    if (fpi::kSlots.contains(id)) {
        eraseSlot(fpi::kSlots.number(id));
        return true;
    }
    const std::vector<std::string> folders = foldersOf(id);
    return std::all_of(folders.begin(), folders.end(),
                       [this](const std::string& folder) { return emptyFolder(folder); });
}

std::vector<std::string> FlashEraser::foldersOf(Fpi id) const {
    if (const char* folder = writableNamedFilesFolder(id)) {
        return {folder};
    }
    if (fpi::kFakeNodes.contains(id)) {
        return {fpi::kFakeNodes.folderIn(kFakeNodesFolder, id)};
    }
    switch (id) {
        case fpi::kGlobalModels: return {kGlobalModelsFolder};
        case fpi::kNodeData: {
            std::vector<std::string> folders = util::io::Directory::GetDirectories(kNodesFolder);
            for (std::string& node : folders) {
                node = util::io::parentPath(node + kNodeDataSubFolder);
            }
            return folders;
        }
        case fpi::kOptions.base: return {mStores.volumes.options()};
        case fpi::kApplications.base: return {mStores.volumes.applications()};
        case fpi::kCustomApplications.base: return {mStores.volumes.customApplications()};
        default: return {mStores.volumes.constructApplicationPath(id)};
    }
}

bool FlashEraser::eraseRelease() const {
    // The scan for old images sees only /flash0 itself, and a component that stayed would refuse its successor.
    const std::vector<std::string> nested = imagesInSubFolders();
    const auto removeNested = [this](const std::string& path) { return removeIfPresent(path.c_str()); };
    return std::all_of(nested.begin(), nested.end(), removeNested) && emptyFolder(namedFilesFolder(fpi::kFirmware)) &&
           emptyFolder(kMetaFolder) && removeIfPresent("/flash0/main.bit.bin") &&
           removeWhateverIsAt(kBootCounterFile) && eraseOldImages();
}

bool FlashEraser::eraseOldImages() const {
    const auto removeIfImage = [this](const std::string& name) {
        if (!looksLikeImage(name)) {
            return true;
        }
        const std::string path = kReleaseFolder + name;
        mStores.log.makeLine1() << "Removing " << cc::peerText(path);
        if (mStores.files.removeFile(path.c_str()) != 0) {
            mStores.log.makeLine5() << "Failed to remove " << cc::peerText(name) << " error code " << errno;
            return false;
        }
        return true;
    };
    const auto names = fileNamesIn(kReleaseFolder);
    if (!names || !std::all_of(names->begin(), names->end(), removeIfImage)) {
        mStores.log.makeLine5() << "Erasing old firmware/bitstream file(s) from <" << kReleaseFolder << "> failed!";
        return false;
    }
    return true;
}

bool FlashEraser::eraseOption(Fpi id) const {
    mStores.log.makeLine2() << "SH::eraseFlashFolder(): will erase option customization number "
                            << fpi::kOptions.number(id);
    const std::string folder = fpi::kOptions.folderIn(mStores.volumes.options(), id);
    if (!mStores.fileSystem.IsDirectory(folder)) {
        mStores.log.makeLine4() << "Directory <" << folder << "> does not exist";
        return true;
    }
    if (mStores.fileSystem.PalRemoveDirectory(folder, kWithContents) != filesystem::Code::Ok) {
        mStores.log.makeLine5() << "Erasing file(s) and/or empty folder(s) from <" << folder << "> failed!";
        return false;
    }
    return true;
}

void FlashEraser::eraseSlot(std::uint16_t slot) const {
    if (!mCollaborators.nodeMappingHelper) {
        mStores.log.makeLine5()
            << "SH::eraseFlashFolder(): Cannot erase the correct slot because NodeMappingHelper is not initialized!";
        return;
    }
    const std::uint16_t ownSlot = mCollaborators.nodeMappingHelper->slotOf(cmb::UID_DEFAULT_NODE);
    if (slot != 0) {
        mStores.log.makeLine2() << "SH::eraseFlashFolder(): will erase config and commission slot " << slot;
        announceDeletion(slot);
    }
    mStores.files.removeFile(kStartupConfigMonitor);
    if (mStores.files.fileExists(kNodeListFile) == 0) {
        mCollaborators.dataModelAccess->updateFile(kNodeListFile, slot != 0 ? slot : ownSlot, ownSlot);
    } else {
        mStores.log.makeLine1() << kNodeListFile << " could not be updated. Error: " << errno;
    }
}

void FlashEraser::announceDeletion(std::uint16_t slot) const {
    using Deletion = variable::async::DeleteNodeFromSavedValuesMessage;
    mMim.ship(mMim.allocChannel(Deletion::kChannel, ""),
              Deletion::make(slot, std::vector(kKindsOfSavedValues.begin(), kKindsOfSavedValues.end())));
}

bool FlashEraser::emptyFolder(const std::string& folder) const {
    filesystem::IFileSystem& fileSystem = mStores.fileSystem;
    if (!mStores.files.dirExists(folder)) {
        mStores.log.makeLine1() << "Directory <" << folder << "> does not exist";
        return true;
    }
    const std::vector<std::string> names = fileSystem.ListDirectories(folder).value;
    if (names.empty()) {
        mStores.log.makeLine1() << "Directory <" << folder << "> is already empty!";
    }
    bool removedAll = true;
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        const auto result = fileSystem.IsDirectory(path) ? fileSystem.PalRemoveDirectory(path, kWithContents)
                                                         : fileSystem.RemoveFile(path);
        removedAll = removedAll && result == filesystem::Code::Ok;
    }
    if (!removedAll) {
        mStores.log.makeLine5() << "Erasing file(s) and/or empty folder(s) from <" << folder << "> failed!";
    }
    return removedAll;
}

bool FlashEraser::removeIfPresent(const char* path) const {
    if (mStores.files.fileExists(path) != 0) {
        mStores.log.makeLine1() << "Path <" << cc::peerText(path) << "> does not point to any file!";
    } else if (mStores.files.removeFile(path) != 0) {
        mStores.log.makeLine5() << "File <" << cc::peerText(path) << "> could not be removed with error " << errno;
        return false;
    }
    return true;
}

// A folder in the boot counter's place would keep every later start from counting: the boot loader can write no count
// there, and so starts the firmware only after fallback mode, uncounted.
bool FlashEraser::removeWhateverIsAt(const char* path) const {
    if (!mStores.files.dirExists(path)) {
        return removeIfPresent(path);
    }
    mStores.log.makeLine1() << "Removing the folder <" << path << ">";
    if (mStores.fileSystem.PalRemoveDirectory(path, kWithContents) != filesystem::Code::Ok) {
        mStores.log.makeLine5() << "Folder <" << path << "> could not be removed with error " << errno;
        return false;
    }
    return true;
}

std::optional<std::vector<std::string>> FlashEraser::fileNamesIn(const char* folder) const {
    file_FS* directory = mStores.files.openDir(folder);
    if (directory == nullptr) {
        mStores.log.makeLine5() << "Unable to open " << folder << ", Error code: " << errno;
        return std::nullopt;
    }
    std::vector<std::string> names;
    filestat_FS status;
    while (const dirent_FS* entry = mStores.files.readDir(directory, &status)) {
        if (!status.isDirectory()) {
            names.emplace_back(entry->name);
        }
    }
    if (mStores.files.closeDir(directory) != 0) {
        mStores.log.makeLine5() << "Failed to close directory. Error code " << errno;
    }
    return names;
}

}  // namespace ds::storagehandler
