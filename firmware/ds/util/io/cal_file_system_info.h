// The information objects over the file API.
#pragma once

#include "ds/util/io/file_system_info.h"

namespace ds::util::io {

class CalFileSystemInfo final : public IFileSystemInfo {
public:
    std::shared_ptr<IVolumeInfo> getVolumeInfo(const std::string& name) const override;
    std::shared_ptr<IDirectoryInfo> getDirectoryInfo(const std::string& path) const override;
    std::shared_ptr<IFileInfo> getFileInfo(const std::string& path) const override;
    VolumeList getVolumes() const override;
};

}  // namespace ds::util::io
