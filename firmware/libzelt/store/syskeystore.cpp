#include "libzelt/store/syskeystore.h"

#include "libzelt/core/error.h"
#include "libzelt/store/security_mode.h"

namespace zelt {
namespace {

constexpr int max_attempts = 4;

// Never destroyed: by the time that static objects are, there is no kernel to delete its mutex.
storage* system_store = nullptr;

void open_store(const char* name) {
    ZELT_DETAIL("Init syskeystore in '%s'", name);
    delete std::exchange(system_store, new storage(name, true));
    ZELT_DETAIL("Syskeystore initialized");
    initialized = true;
    system_store->ensure_trust_anchor();
}

/// Returns the name to try next.
const char* fall_back_from(const char* name) {
    switch (security_mode) {
        case security_mode_t::software:
            if (file(name, "rb").is_open()) {
                erase_file(name);
            }
            break;
        case security_mode_t::hardware:
            ZELT_PROGRESS("Downgrading to soft keys");
            set_security_mode(security_mode_t::software);
            break;
        case security_mode_t::enforced:
            // Damaging a file must not be a way to boot unsigned code.
            return sec_file::null_name;
    }
    return default_keystore_name();
}

}  // namespace

storage& syskeystore() {
    if (system_store == nullptr) {
        ZELT_RAISE("Cannot use syskeystore yet!");
    }
    return *system_store;
}

const char* default_keystore_name() {
    return security_mode == security_mode_t::software ? storage::software_path : storage::hardware_path;
}

void open_syskeystore() {
    const char* name = default_keystore_name();
    for (int attempt = 0; attempt < max_attempts; ++attempt) {
        try {
            open_store(name);
            return;
        } catch (const error& failure) {
            ZELT_NOTICE("Error opening '%s' (%s)", name, failure.what());
            name = fall_back_from(name);
        }
    }
    ZELT_RAISE("Failed to initialize syskeystore '%s'", name);
}

}  // namespace zelt
