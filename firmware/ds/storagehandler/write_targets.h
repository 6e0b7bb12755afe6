// Decides where a file that a host wants to write will lie.
#pragma once

#include "ds/storagehandler/messages.h"
#include "ds/storagehandler/stores.h"

namespace ds::storagehandler {

class WriteTargets {
public:
    explicit WriteTargets(const Stores& stores) : mStores(stores) {}

    // A file in the EEPROM can only follow the last one of its partition.
    [[nodiscard]] bool checkFileIndex(const Request& request) const;

    // Sets `target` on RC_OK. May create folders.
    [[nodiscard]] ReturnCode getFileWriteArea(const Request& request, FileLocation& target) const;

    // Whether a file of `size` bytes can be stored at `target`: within the limit of its kind, and within the room that
    // its partition or volume has left.
    [[nodiscard]] bool enoughFreeSpace(const FileLocation& target, std::uint32_t size) const;

    // Reads from the manifest on flash what the firmware and the bitstream are to be called. Until then neither can be
    // written. Throws unless it names both.
    void learnImagePaths();

private:
    [[nodiscard]] bool fitsOnItsVolume(const std::string& path, std::uint32_t size) const;

    ReturnCode writeAreaSuitable(std::uint8_t partitionIndex, FileLocation& target) const;
    ReturnCode resolveOnFlash(const Request& request, std::string& path) const;
    std::string applicationPath(const Request& request) const;
    std::string firmwarePath(const Request& request) const;
    std::string buildPath(const std::string& folder, const Request& request) const;

    const Stores& mStores;
    std::string mFirmwarePath;
    std::string mBitstreamPath;
};

}  // namespace ds::storagehandler
