// Volumes, directories and files as objects. An object is only a name: what it names need not exist, and nothing is
// cached. Queries answer false, 0 or an empty list when the file system fails; `remove` throws std::ios_base::failure.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ds::util::io {

class IDirectoryInfo;
class IFileInfo;
class IVolumeInfo;

using DirectoryList = std::vector<std::shared_ptr<IDirectoryInfo>>;
using FileList = std::vector<std::shared_ptr<IFileInfo>>;
using VolumeList = std::vector<std::shared_ptr<IVolumeInfo>>;

class IFileInfo {
public:
    virtual ~IFileInfo() = default;

    virtual std::string getName() const = 0;
    // Both are empty for a name without a dot. The extension includes the last dot.
    virtual std::string getNameWithoutExtension() const = 0;
    virtual std::string getExtension() const = 0;
    virtual std::string getFullName() const = 0;
    virtual std::shared_ptr<IDirectoryInfo> getParent() const = 0;
    // Null for "/".
    virtual std::shared_ptr<IVolumeInfo> getVolume() const = 0;
    virtual std::uint64_t getSize() const = 0;
    virtual bool exists() const = 0;
    virtual void remove() = 0;
};

class IDirectoryInfo {
public:
    enum class SearchOption { AllDirectories = 0, TopDirectoryOnly = 1 };

    virtual ~IDirectoryInfo() = default;

    virtual std::string getName() const = 0;
    virtual std::string getFullName() const = 0;
    virtual bool exists() const = 0;
    // Whether it exists, at any depth below this directory.
    virtual bool contains(const std::string& path) const = 0;
    virtual bool contains(const IDirectoryInfo& directory) const = 0;
    virtual bool contains(const IFileInfo& file) const = 0;
    // Answers a result of CalDirectoryHelper.
    [[nodiscard]] virtual int getSize(std::uint64_t& size, bool recursive) const = 0;
    // Null for "/".
    virtual std::shared_ptr<IVolumeInfo> getVolume() const = 0;
    virtual FileList getFiles(SearchOption option) const = 0;
    virtual DirectoryList getDirectories(SearchOption option) const = 0;
    virtual void remove(bool recursive) = 0;
    virtual std::shared_ptr<IDirectoryInfo> getParent() const = 0;
};

class IVolumeInfo {
public:
    virtual ~IVolumeInfo() = default;

    virtual bool isReady() const = 0;
    virtual bool contains(const std::string& path) const = 0;
    virtual bool contains(const IDirectoryInfo& directory) const = 0;
    virtual bool contains(const IFileInfo& file) const = 0;
    // "flash0" and "/flash0".
    virtual std::string getName() const = 0;
    virtual std::string getFullName() const = 0;
    virtual std::uint64_t getTotalSize() const = 0;
    virtual std::uint64_t getFreeSize() const = 0;
    // A fraction from 0 to 1, despite its name.
    virtual float getPercentFreeSpace() const = 0;
    virtual FileList getFiles(IDirectoryInfo::SearchOption option) const = 0;
    virtual DirectoryList getDirectories(IDirectoryInfo::SearchOption option) const = 0;
};

class IFileSystemInfo {
public:
    virtual ~IFileSystemInfo() = default;

    virtual std::shared_ptr<IVolumeInfo> getVolumeInfo(const std::string& name) const = 0;
    virtual std::shared_ptr<IDirectoryInfo> getDirectoryInfo(const std::string& path) const = 0;
    virtual std::shared_ptr<IFileInfo> getFileInfo(const std::string& path) const = 0;
    // Mounted or not.
    virtual VolumeList getVolumes() const = 0;
};

}  // namespace ds::util::io
