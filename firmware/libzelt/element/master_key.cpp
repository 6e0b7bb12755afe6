#include "libzelt/element/master_key.h"

#include <algorithm>

#include "cc/text.h"
#include "libzelt/config/secrets.h"
#include "libzelt/core/error.h"
#include "libzelt/crypto/key_area.h"
#include "libzelt/crypto/random.h"

namespace zelt {

std::string system_id;
std::string system_name;

namespace {

using curve_point = lib::owned<mbedtls_ecp_point, mbedtls_ecp_point_init, mbedtls_ecp_point_free>;

constexpr std::size_t system_id_size = 8;

// The premaster key serves as the private key of the processor's side of the exchange.
void compute_own_point(mbedtls_ecp_group& curve, curve_point& point) {
    secret_key candidate;
    std::ranges::copy(premaster_key().key(), candidate.begin());
    big_number scalar;
    do {
        ZELT_CHECK(mbedtls_mpi_read_binary(scalar.get(), candidate.data(), candidate.size()));
        candidate = crypto::sha256({candidate});
    } while (mbedtls_ecp_check_privkey(&curve, scalar.get()) != 0);
    ZELT_CHECK(mbedtls_ecp_mul(&curve, point.get(), scalar.get(), &curve.G, mbedtls_ctr_drbg_random,
                               random::sysrand().drbg()));
}

bool derive_with(keystorage& element) {
    try {
        keystorage::hwpkey& chip_key = element.master_key();
        curve_point own;
        compute_own_point(chip_key.keypair()->grp, own);
        const secret_bytes shared = chip_key.ecdh(*own.get());
        ZELT_DETAIL("Using cryptochip hard keys");
        master_secret().set(crypto::sha256({premaster_key().key(), shared}));
        ZELT_DETAIL("Master secret generated");
        return true;
    } catch (const error& failure) {
        ZELT_DETAIL("Could not use cryptochip, default to softkeys (%s)", failure.what());
        master_secret().erase();
        ZELT_DETAIL("Failed to generate master secret");
        return false;
    }
}

void form_identity() {
    const byte_view id = premaster_key().digest().first(system_id_size);
    system_id = cc::loadLe<std::uint64_t>(id) != 0 ? cc::toHex(id) : "zero";
    system_name = "device-" + system_id;
    ZELT_DETAIL("System id: %s", system_id.c_str());
}

}  // namespace

bool derive_master_key(keystorage* element) {
    bool from_chip = false;
    if (element != nullptr && has_premaster_key() && element->dev().config().config_locked()) {
        from_chip = derive_with(*element);
    } else {
        // Without its digest this does not count as a master secret.
        std::ranges::fill(master_secret().key(), secrets::soft_master_fill.front());
    }
    form_identity();
    return from_chip;
}

}  // namespace zelt
