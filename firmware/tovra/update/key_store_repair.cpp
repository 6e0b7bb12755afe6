#include "tovra/update/key_store_repair.h"

#include "fs/wrappers/cal_fs.h"
#include "libzelt/core/file.h"
#include "libzelt/store/syskeystore.h"
#include "tovra/log.h"
#include "tovra/security.h"
#include "tovra/update/folders.h"

namespace tovra {
namespace {

// The library restores only the file that the system store has open. A file that it gave up at the start is restored
// by the same rules, and serves from the next start on.
bool restoreDamagedStore(const char* path) {
    zelt::storage& system = zelt::syskeystore();
    return system.name() == path ? system.restore_from_backup() : zelt::restore_store_file(path);
}

// A store that cannot be opened lowers the hardware mode to the software one, or leaves the enforced mode with the
// built-in root alone, at every start until it is repaired. Either mode's file is looked at, since the mode may have
// been lowered already.
void repairDamagedStores() {
    for (const char* path : {zelt::storage::hardware_path, zelt::storage::software_path}) {
        if (!zelt::exists(path) || zelt::holds_sound_store(path)) {
            continue;
        }
        log("Key store %s cannot be opened", path);
        try {
            if (restoreDamagedStore(path)) {
                log("Security files restored succesfully!");
                continue;
            }
        } catch (const std::exception& error) {
            log("%s", error.what());
        }
        log("Failed to restore security files!");
    }
}

}  // namespace

bool restoreKeyStore() {
    try {
        CalMkdirRecursive("/flash0/keystore", fs::kModePermissions);
        const bool restored = zelt::syskeystore().restore_from_backup();
        if (restored) {
            log("Security files restored succesfully!");
        }
        return restored;
    } catch (const std::exception& error) {
        log("%s", error.what());
        return false;
    }
}

void mendKeyStores() {
    if (access_FS(zelt::default_keystore_name()) != 0) {
        restoreKeyStore();
    }
    repairDamagedStores();
}

void repairKeyStores(bool flash0IsNew) {
    log("Restoring security files from flash1");
    if (flash0IsNew) {
        initialiseSecurity();
        if (!restoreKeyStore()) {
            log("Failed to restore security files!");
            log("Continuing with software update, as this can be unsecured developer device!");
        }
        return;
    }
    mendKeyStores();
}

}  // namespace tovra
