#include "ds/filesystem/ostrel_file_system.h"

#include <cerrno>

#include "ds/filesystem/ostrel_file.h"
#include "fs/wrappers/cal_fs.h"
#include "fs/wrappers/list_iterator.h"

namespace ds::filesystem {
namespace {

using cal::fs::CalPath;
using cal::fs::OpenMode;
using cal::fs::PathType;

OpenMode openModeOf(IFileSystemBasic::Mode mode) {
    switch (mode) {
        case IFileSystemBasic::Mode::Write:
        case IFileSystemBasic::Mode::Truncate: return OpenMode::Write;
        case IFileSystemBasic::Mode::Append: return OpenMode::Append;
        default: return OpenMode::Read;
    }
}

}  // namespace

Result<std::unique_ptr<IFile>> OstrelFileSystem::GetFileInstance(const std::string& path, Mode mode) {
    if (path.empty()) {
        return {Code::EmptyPath};
    }
    auto file = std::make_unique<OstrelFile>(path, openModeOf(mode));
    if (!file->isOpen()) {
        return {Code::OpenFailed};
    }
    return {Code::Ok, std::move(file)};
}

bool OstrelFileSystem::Exists(const std::string& path) {
    return IsFile(path) || IsDirectory(path);
}

bool OstrelFileSystem::IsDirectory(const std::string& path) {
    return CalPath(path).type() == PathType::Directory;
}

bool OstrelFileSystem::IsFile(const std::string& path) {
    return CalPath(path).type() == PathType::File;
}

Code OstrelFileSystem::PalCreateDirectory(const std::string& path) {
    if (IsDirectory(path)) {
        return Code::AlreadyExists;
    }
    return mkdir_FS(path.c_str(), fs::kModePermissions) == 0 ? Code::Ok : Code::Failed;
}

Code OstrelFileSystem::PalRemoveDirectory(const std::string& path, DirDeleteOpts option) {
    if (rmdir_FS(path.c_str()) == 0 && CalSyncVolume(path.c_str()) == 0) {
        return Code::Ok;
    }
    if (errno != fs::kNotEmpty) {
        return Code::RemoveFailed;
    }
    if (option == DirDeleteOpts::OnlyIfEmpty) {
        return Code::NotEmpty;
    }
    return option == DirDeleteOpts::Recursive && CalPath(path).rmdirRecursive() == 0 ? Code::Ok : Code::RemoveFailed;
}

Result<std::vector<std::string>> OstrelFileSystem::ListDirectories(const std::string& path) {
    Result<std::vector<std::string>> names;
    for (cal::fs::ListIterator entry(opendir_FS(path.c_str())); entry.next();) {
        names.value.emplace_back(entry.name());
    }
    return names;
}

Code OstrelFileSystem::RemoveFile(const std::string& path) {
    if (!IsFile(path)) {
        return Code::NotAFile;
    }
    return CalUnlinkSync(path.c_str()) == 0 ? Code::Ok : Code::RemoveFailed;
}

}  // namespace ds::filesystem
