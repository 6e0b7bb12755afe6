#include "tovra/update/folders.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <gsl/util>
#include <stdexcept>
#include <utility>
#include <vector>

#include "cc/text.h"
#include "fs/wrappers/cal_fs.h"
#include "tovra/log.h"

namespace tovra {
namespace {

constexpr const char* kRoot = "/flash0/";
constexpr std::array kImageExtensions{".tbit", ".lbit", ".cbit", ".bin", ".lbin", ".cbin"};

bool isImageName(std::string_view name) {
    return std::any_of(kImageExtensions.begin(), kImageExtensions.end(),
                       [name](const char* extension) { return name.find(extension) != std::string_view::npos; });
}

std::vector<std::string> listImageFiles() {
    file_FS* folder = opendir_FS(kRoot);
    if (folder == nullptr) {
        throw std::runtime_error(std::string("Unable to open ") + kRoot);
    }
    const auto closeIfThrown = gsl::finally([&folder] { return folder != nullptr && closedir_FS(folder) == 0; });

    std::vector<std::string> names;
    filestat_FS status;
    while (const dirent_FS* entry = readdir_FS(folder, &status)) {
        if (!status.isDirectory() && isImageName(entry->name)) {
            names.emplace_back(entry->name);
        }
    }
    if (closedir_FS(std::exchange(folder, nullptr)) != 0) {
        throw std::runtime_error(cc::format("Directory close failed %d", errno));
    }
    return names;
}

}  // namespace

void CalMkdirRecursive(const std::string& path, std::uint16_t mode) {
    const std::size_t lastSlash = path.rfind('/');
    errno = 0;
    if (lastSlash == std::string::npos || CalIsDir(path.c_str()) == 0) {
        return;
    }
    if (errno == fs::kNoEntry) {
        CalMkdirRecursive(path.substr(0, lastSlash), mode);
        if (mkdir_FS(path.c_str(), mode) == 0) {
            return;
        }
    }
    throw std::runtime_error(cc::format("CalMkdirRecursive(): CalMkdir failed while trying to create %s, errno %d",
                                        cc::peerText(path).c_str(), errno));
}

void CleanFolderContents(const std::string& path) {
    if (CalIsDir(path.c_str()) != 0) {
        return;
    }
    if (filestat_FS status; CalStat(path.c_str(), &status) != 0) {
        log("FlashSession::CleanFolderContents(): CalStat failed while trying to clean %s, errno %d",
            cc::peerText(path).c_str(), errno);
    } else if (CalRmdirRecursive(path.c_str()) != 0) {
        log("FlashSession::CleanFolderContents(): CalRmdirRecursive failed while trying to clean %s, errno %d",
            cc::peerText(path).c_str(), errno);
    } else {
        CalMkdirRecursive(path, status.mode & fs::kModePermissions);
    }
}

void RemoveFile(const std::string& path) {
    if (CalIsDir(path.c_str()) != 0 && access_FS(path.c_str()) == 0 && CalUnlinkSync(path.c_str()) != 0) {
        log("FlashSession::RemoveFile(): CalRemove failed while trying to remove %s, errno %d",
            cc::peerText(path).c_str(), errno);
    }
}

void RemoveWhateverIsAt(const std::string& path) {
    if (CalIsDir(path.c_str()) != 0) {
        RemoveFile(path);
    } else if (CalRmdirRecursive(path.c_str()) != 0) {
        log("FlashSession::RemoveWhateverIsAt(): failed to remove the folder %s, errno %d", path.c_str(), errno);
    }
}

void removeImageFiles() {
    for (const std::string& name : listImageFiles()) {
        if (CalUnlinkSync((kRoot + name).c_str()) != 0) {
            throw std::runtime_error(
                cc::format("Failed to remove %s error code %d", cc::peerText(name).c_str(), errno));
        }
    }
}

}  // namespace tovra
