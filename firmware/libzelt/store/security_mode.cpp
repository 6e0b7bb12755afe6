/*
 * Switches the global security mode, logging the direction by comparing enum values, so the order
 * of the modes matters. Setting the present mode again changes nothing.
 */
#include "libzelt/store/security_mode.h"

#include <array>

#include "libzelt/core/log.h"
#include "libzelt/crypto/key_area.h"

namespace zelt {
namespace {

const char* name_of(security_mode_t mode) {
    static constexpr std::array names{"software", "hardware", "enforced"};
    return names.at(static_cast<std::size_t>(mode));
}

}  // namespace

void set_security_mode(security_mode_t mode) {
    ZELT_DETAIL("%s: %s", __func__, name_of(mode));
    if (mode == security_mode) {
        return;
    }
    if (mode > security_mode) {
        ZELT_NOTICE("Upgrading security mode to %s from current %s", name_of(mode), name_of(security_mode));
    } else {
        ZELT_NOTICE("Downgrading security mode to %s from current %s", name_of(mode), name_of(security_mode));
    }
    // The mode is assigned last, so this test still sees the old one. As equal modes have returned
    // above, being enforced here means leaving that mode, and the root keys go first.
    if (is_enforced()) {
        ZELT_DETAIL("Clear master secret from memory");
        ZELT_DETAIL("erase_master_key");
        premaster_key().erase();
        master_secret().erase();
    }
    security_mode = mode;
}

}  // namespace zelt
