#pragma once

#include <string>
#include <string_view>

#include "fs/volume/volume.h"

namespace fs {

// A driver's connection to the volume manager. It is called with the root lock held.
class Module {
public:
    virtual void volumeInstalled(VolumeKind /*kind*/, const std::string& /*name*/) {}
    virtual void volumeRemoved(VolumeKind /*kind*/, const std::string& /*name*/) {}

    // The owner of "/dev/<name>", or null when it is not this module's.
    virtual PathOwner* findDevice(std::string_view /*name*/) { return nullptr; }

protected:
    ~Module() = default;
};

}  // namespace fs
