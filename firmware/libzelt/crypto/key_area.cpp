#include "libzelt/crypto/key_area.h"

#include <algorithm>

#include "libzelt/core/log.h"
#include "libzelt/crypto/digest.h"
#include "soc/register.h"

namespace zelt {
namespace {

constexpr unsigned field_size = key_size + crypto::digest_size;
constexpr unsigned derive_key_iterations = 100;

}  // namespace

bool check_key_digest(byte_view key, byte_view digest) {
    return equal_in_constant_time(crypto::sha256({key}), digest);
}

void key_field::set(const secret_key& value) const {
    std::ranges::copy(value, key().begin());
    std::ranges::copy(crypto::sha256({value}), digest().begin());
}

key_field master_secret() {
    return key_field(cc::writableBytesAt(soc::pointerAt(key_area_address), field_size));
}

key_field premaster_key() {
    return key_field(cc::writableBytesAt(soc::pointerAt(key_area_address + field_size), field_size));
}

bool has_master_key() {
    const bool present = master_secret().present();
    ZELT_DETAIL("%s %s", __func__, present ? "true" : "false");
    return present;
}

bool has_premaster_key() {
    const bool present = premaster_key().present();
    ZELT_DETAIL("%s @%08x %s", __func__, key_area_address, present ? "true" : "false");
    return present;
}

void derive_key(byte_view label, byte_span output) {
    crypto::pbkdf2_sha256(label, master_secret().key(), derive_key_iterations, output);
}

}  // namespace zelt
