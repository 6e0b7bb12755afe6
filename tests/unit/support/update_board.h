// Mounted volumes and a security library that is up, without a key store: what an update session needs.
#pragma once

#include "fs/mount/mount.h"
#include "libzelt/core/state.h"
#include "libzelt/store/syskeystore.h"
#include "tests/unit/support/mounted_volumes.h"

namespace test {

struct UpdateBoard {
    UpdateBoard() {
        zelt::security_mode = zelt::security_mode_t::software;
        zelt::open_syskeystore();
    }

    MountedVolumes volumes;
    volume_mount_status_s status;
};

}  // namespace test
