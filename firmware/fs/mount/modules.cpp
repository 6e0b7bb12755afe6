#include <utility>

#include "fs/api/handle_pool.h"
#include "fs/mount/mount.h"
#include "fs/mount/raw_devices.h"
#include "fs/volume/volume_table.h"

// No module has anything left to do in the second phase.
void FsModuleList(FsStartPhase phase) {
    static bool started = false;
    if (phase == FsStartPhase::First && !std::exchange(started, true)) {
        fs::volumeTable().addModule(fs::DvrsModule());
        fs::startHandlePool();
    }
}
