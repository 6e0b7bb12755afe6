// Erases files on the volumes. What was removed before a failure stays removed.
#pragma once

#include <vector>

#include "cmb/mim/mim_interface.h"
#include "ds/storagehandler/collaborators.h"
#include "ds/storagehandler/stores.h"

namespace ds::storagehandler {

class FlashEraser {
public:
    FlashEraser(const Stores& stores, cmb::mim::IMim& mim, const Collaborators& collaborators)
        : mStores(stores), mMim(mim), mCollaborators(collaborators) {}

    // Index 0 stands for all that belongs to the identifier.
    [[nodiscard]] ReturnCode erase(Fpi id, std::uint8_t index) const;

private:
    ReturnCode eraseFile(Fpi id, std::uint8_t index) const;
    bool eraseFlashFolder(Fpi id) const;
    std::vector<std::string> foldersOf(Fpi id) const;
    bool eraseRelease() const;
    bool eraseOldImages() const;
    bool eraseOption(Fpi id) const;
    void eraseSlot(std::uint16_t slot) const;
    void announceDeletion(std::uint16_t slot) const;
    bool emptyFolder(const std::string& folder) const;
    bool removeIfPresent(const char* path) const;
    // A file, or a folder with all that it holds.
    bool removeWhateverIsAt(const char* path) const;
    std::optional<std::vector<std::string>> fileNamesIn(const char* folder) const;

    const Stores& mStores;
    cmb::mim::IMim& mMim;
    const Collaborators& mCollaborators;
};

}  // namespace ds::storagehandler
