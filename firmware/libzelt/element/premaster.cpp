#include "libzelt/element/premaster.h"

#include <gsl/util>

#include "libzelt/config/secrets.h"
#include "libzelt/core/log.h"
#include "libzelt/crypto/digest.h"
#include "libzelt/crypto/key_area.h"
#include "soc/global_timer.h"
#include "soc/register.h"

namespace zelt {
namespace {

constexpr soc::Register device_id_code(0xF8000530);
constexpr soc::Register tag_status(0x43C00000);
constexpr soc::Register tag_data(0x43C00004);
constexpr std::uint32_t tag_ready = soc::bit(0);
constexpr std::chrono::milliseconds tag_time_limit{100};

constexpr unsigned premaster_iterations = 10000;
constexpr unsigned authorization_iterations = 101;

}  // namespace

void compute_premaster_key() {
    ZELT_PROGRESS("Computing premaster key @%08x", key_area_address);
    const auto wipe_salt = gsl::finally([] { wipe(secrets::premaster_salt); });
    // On-chip memory keeps the key of the last run through a reset.
    premaster_key().erase();
    if (!soc::pollUntil(tag_time_limit, [] { return tag_status.anySet(tag_ready); })) {
        ZELT_NOTICE("Tag block is not ready");
        return;
    }
    secret_array<3 * sizeof(std::uint32_t)> seed;
    cc::ByteWriter writer(seed);
    writer.le(device_id_code.read());
    writer.be(tag_data.read());
    writer.be(tag_data.read());

    secret_key key;
    crypto::pbkdf2_sha256(seed, secrets::premaster_salt, premaster_iterations, key);
    premaster_key().set(key);
}

secret_key derive_authorization_key() {
    secret_bytes label(secrets::authorization_label.begin(), secrets::authorization_label.end());
    label.push_back('\0');
    secret_key key;
    crypto::pbkdf2_sha256(label, premaster_key().key(), authorization_iterations, key);
    return key;
}

}  // namespace zelt
