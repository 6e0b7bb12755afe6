// The board's volumes as an IFileSystem. It has no state, and a removal is committed before it is answered.
#pragma once

#include "ds/filesystem/file_system.h"

namespace ds::filesystem {

class OstrelFileSystem : public IFileSystem {
public:
    Result<std::unique_ptr<IFile>> GetFileInstance(const std::string& path, Mode mode) override;
    bool Exists(const std::string& path) override;
    bool IsDirectory(const std::string& path) override;
    bool IsFile(const std::string& path) override;
    Code PalCreateDirectory(const std::string& path) override;
    Code PalRemoveDirectory(const std::string& path, DirDeleteOpts option) override;
    Result<std::vector<std::string>> ListDirectories(const std::string& path) override;
    Code RemoveFile(const std::string& path) override;
};

}  // namespace ds::filesystem
