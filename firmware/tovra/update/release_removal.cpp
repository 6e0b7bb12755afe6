#include "tovra/update/release_removal.h"

#include <array>

#include "tovra/update/folders.h"

namespace tovra {
namespace {

constexpr std::array kFoldersOfARelease{
    "/flash0/dataModels/dynamic",
    "/flash0/dataModels/firmware",
    "/flash0/dataModels/release",
    "/flash0/appl",
    "/flash0/dataModels/application",
    "/flash0/dataModels/custom",
    "/flash1/appl",
    "/flash1/dataModels/application",
    "/flash1/dataModels/custom",
    "/flash0/META",
    "/flash0/nodes",
    "/flash0/dataModels/nodes",
    "/flash0/dataModels/fakeNodes",
};

}  // namespace

// The image files hold the bulk of a release; they go first, so that a full flash0 has room for the folders that are
// made again.
void removeRelease() {
    removeImageFiles();
    for (const char* folder : kFoldersOfARelease) {
        CleanFolderContents(folder);
    }
    // A folder there would keep every later start from counting.
    RemoveWhateverIsAt("/flash0/startup.mon");
    CleanFolderContents("/flash1/pluginOptions");
}

}  // namespace tovra
