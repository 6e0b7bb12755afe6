#include "ds/util/io/cal_file_system_info.h"

#include <cerrno>
#include <optional>

#include "ds/util/io/cal_directory_helper.h"
#include "ds/util/io/directory.h"
#include "ds/util/io/path.h"
#include "fs/volume/volume_manager.h"
#include "fs/wrappers/cal_fs.h"
#include "fs/wrappers/cal_path.h"

namespace ds::util::io {
namespace {

using SearchOption = IDirectoryInfo::SearchOption;
using Paths = std::vector<std::string>;

// Both take a resolved path.
std::shared_ptr<IDirectoryInfo> parentOf(const std::string& path) {
    return CalFileSystemInfo().getDirectoryInfo(parentPath(path));
}

std::shared_ptr<IVolumeInfo> volumeOf(const std::string& path) {
    const std::string name = path.substr(1, path.find('/', 1) - 1);
    return name.empty() ? nullptr : CalFileSystemInfo().getVolumeInfo(name);
}

template <typename Info, typename List>
List infosOf(const Paths& paths) {
    List infos;
    for (const std::string& path : paths) {
        infos.push_back(std::make_shared<Info>(path));
    }
    return infos;
}

class CalFileInfo final : public IFileInfo {
public:
    explicit CalFileInfo(const std::string& path) : mPath(Path::Resolve(path)) {}

    std::string getName() const override { return leafName(mPath); }
    std::string getFullName() const override { return mPath; }
    std::shared_ptr<IDirectoryInfo> getParent() const override { return parentOf(mPath); }
    std::shared_ptr<IVolumeInfo> getVolume() const override { return volumeOf(mPath); }
    bool exists() const override { return isRegularFile(mPath); }

    std::string getNameWithoutExtension() const override {
        const std::string name = getName();
        const std::size_t dot = name.rfind('.');
        return dot == std::string::npos ? "" : name.substr(0, dot);
    }

    std::string getExtension() const override {
        const std::string name = getName();
        return name.substr(std::min(name.rfind('.'), name.size()));
    }

    std::uint64_t getSize() const override {
        filestat_FS status;
        return stat_FS(mPath.c_str(), &status) == 0 ? status.size : 0;
    }

    void remove() override {
        if (CalUnlinkSync(mPath.c_str()) != 0) {
            throwPathError("delete failed ", mPath, errno);
        }
    }

private:
    std::string mPath;
};

class CalDirectoryInfo final : public IDirectoryInfo {
public:
    explicit CalDirectoryInfo(const std::string& path) : mPath(Path::Resolve(path)) {}

    std::string getName() const override { return leafName(mPath); }
    std::string getFullName() const override { return mPath; }
    std::shared_ptr<IDirectoryInfo> getParent() const override { return parentOf(mPath); }
    std::shared_ptr<IVolumeInfo> getVolume() const override { return volumeOf(mPath); }
    bool exists() const override { return isDirectory(mPath); }
    bool contains(const IDirectoryInfo& directory) const override { return contains(directory.getFullName()); }
    bool contains(const IFileInfo& file) const override { return contains(file.getFullName()); }

    bool contains(const std::string& path) const override {
        const std::string resolved = Path::Resolve(path);
        return resolved.starts_with(withoutTrailingSlash(mPath) + '/') &&
               (isDirectory(resolved) || isRegularFile(resolved));
    }

    int getSize(std::uint64_t& size, bool recursive) const override {
        size = 0;
        return CalDirectoryHelper::getSize(mPath, size, recursive);
    }

    FileList getFiles(SearchOption option) const override {
        return infosOf<CalFileInfo, FileList>(
            search(option, Directory::GetFiles, CalDirectoryHelper::getFilesRecursive));
    }

    DirectoryList getDirectories(SearchOption option) const override {
        return infosOf<CalDirectoryInfo, DirectoryList>(
            search(option, Directory::GetDirectories, CalDirectoryHelper::getDirectoriesRecursive));
    }

    void remove(bool recursive) override {
        const cal::fs::CalPath path(makeAbsPath(withoutTrailingSlash(mPath)));
        const bool removed =
            recursive ? path.rmdirRecursive() == 0 : rmdir_FS(path.c_str()) == 0 && CalSyncVolume(path.c_str()) == 0;
        if (!removed) {
            throwPathError("cant remove dir ", path.string(), errno);
        }
    }

private:
    Paths search(SearchOption option, Paths (&listTop)(const std::string&),
                 int (&listAll)(const std::string&, Paths&)) const {
        Paths paths;
        if (option == SearchOption::TopDirectoryOnly) {
            paths = listTop(mPath);
        } else if (option == SearchOption::AllDirectories) {
            listAll(mPath, paths);
        }
        return paths;
    }

    std::string mPath;
};

class CalVolumeInfo final : public IVolumeInfo {
public:
    explicit CalVolumeInfo(std::string name) : mName(std::move(name)) {}

    bool isReady() const override { return usage().has_value(); }
    bool contains(const std::string& path) const override { return root().contains(path); }
    bool contains(const IDirectoryInfo& directory) const override { return root().contains(directory); }
    bool contains(const IFileInfo& file) const override { return root().contains(file); }
    std::string getName() const override { return mName; }
    std::string getFullName() const override { return '/' + mName; }
    std::uint64_t getTotalSize() const override { return usage().value_or(CalVolumeUsage()).totalBytes; }
    std::uint64_t getFreeSize() const override { return usage().value_or(CalVolumeUsage()).freeBytes; }
    FileList getFiles(SearchOption option) const override { return root().getFiles(option); }
    DirectoryList getDirectories(SearchOption option) const override { return root().getDirectories(option); }

    float getPercentFreeSpace() const override {
        const std::optional<CalVolumeUsage> now = usage();
        return now ? static_cast<float>(now->freeBytes) / static_cast<float>(now->totalBytes) : 0.0F;
    }

private:
    CalDirectoryInfo root() const { return CalDirectoryInfo(getFullName()); }

    std::optional<CalVolumeUsage> usage() const {
        CalVolumeUsage usage;
        return CalGetVolumeUsage(getFullName().c_str(), &usage) == 0 ? std::optional(usage) : std::nullopt;
    }

    std::string mName;
};

}  // namespace

std::shared_ptr<IVolumeInfo> CalFileSystemInfo::getVolumeInfo(const std::string& name) const {
    return std::make_shared<CalVolumeInfo>(name);
}

std::shared_ptr<IDirectoryInfo> CalFileSystemInfo::getDirectoryInfo(const std::string& path) const {
    return std::make_shared<CalDirectoryInfo>(path);
}

std::shared_ptr<IFileInfo> CalFileSystemInfo::getFileInfo(const std::string& path) const {
    return std::make_shared<CalFileInfo>(path);
}

VolumeList CalFileSystemInfo::getVolumes() const {
    return infosOf<CalVolumeInfo, VolumeList>(FsVolumeNames());
}

}  // namespace ds::util::io
