// A flash volume in memory. Each refusal prints its reason.
#pragma once

#include "cc/bytes.h"

namespace fs {

struct RamVolumeDescriptor {
    const char* name = nullptr;  // at most 15 characters
    cc::ByteSpan memory;         // outlives the volume; a rest below 512 bytes is not used
};

// Installs the volume, unmounted. There can be five, and none twice. 0 or -1.
[[nodiscard]] int ramVolumeSetup(const RamVolumeDescriptor& descriptor);

}  // namespace fs
