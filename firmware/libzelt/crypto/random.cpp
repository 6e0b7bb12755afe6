/*
 * Feeds an mbedtls CTR_DRBG from an entropy pool whose first source hashes a running state with a
 * configured seed and timer readings. The constructor has to register that source before it seeds,
 * because seeding already draws from the pool. Sources added afterwards reach the generator when
 * it gathers entropy again.
 */
#include "libzelt/crypto/random.h"

#include <algorithm>

#include "libzelt/config/secrets.h"
#include "libzelt/core/log.h"
#include "soc/global_timer.h"

namespace zelt {

random& random::sysrand() {
    static random generator;
    return generator;
}

random::random() {
    ZELT_DETAIL("Init random");
    ZELT_CHECK(mbedtls_entropy_add_source(m_entropy.get(), seed_source, this, 0, MBEDTLS_ENTROPY_SOURCE_STRONG));
    ZELT_CHECK(mbedtls_ctr_drbg_seed(drbg(), mbedtls_entropy_func, m_entropy.get(), nullptr, 0));
}

void random::fill(byte_span output) {
    while (!output.empty()) {
        // mbedtls refuses requests above this maximum, so longer outputs are drawn in pieces: with
        // a maximum of 1024, 2500 bytes take 1024, 1024 and 452.
        const std::size_t count = std::min<std::size_t>(output.size(), MBEDTLS_CTR_DRBG_MAX_REQUEST);
        ZELT_CHECK(mbedtls_ctr_drbg_random(drbg(), output.data(), count));
        output = output.subspan(count);
    }
}

void random::add_source(mbedtls_entropy_f_source_ptr source) {
    ZELT_CHECK(mbedtls_entropy_add_source(m_entropy.get(), source, nullptr, 0, MBEDTLS_ENTROPY_SOURCE_STRONG));
}

void random::reseed() {
    ZELT_CHECK(mbedtls_ctr_drbg_reseed(drbg(), nullptr, 0));
}

int random::seed_source(void* self, unsigned char* output, std::size_t wanted, std::size_t* produced) {
    constexpr int timer_samples = 8;
    return lib::callback([&] {
        // The state outlives the call, so each call continues the hash chain where the last one
        // stopped.
        crypto::digest& state = static_cast<random*>(self)->m_seed_state;
        // Each sample follows the hashing of the one before, so cache and memory timing show in the next.
        for (int sample = 0; sample < timer_samples; ++sample) {
            state = crypto::sha256({state, secrets::random_seed, little_endian(soc::globalTimerCount())});
        }
        *produced = std::min(wanted, state.size());
        std::copy_n(state.begin(), *produced, output);
        return 0;
    });
}

}  // namespace zelt
