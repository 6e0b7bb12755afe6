// The library's random generator. It takes no lock: one task at a time may draw from it.
#pragma once

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>

#include "libzelt/crypto/digest.h"

namespace zelt {

class random {
public:
    /// The one generator, made on first use. Until `add_source` gives it the secure element, it has only the build's
    /// seed and the jitter of the timer to go on.
    static random& sysrand();

    void fill(byte_span output);

    /// Adds a strong source, which counts from the next `reseed`.
    void add_source(mbedtls_entropy_f_source_ptr source);
    void reseed();

    /// The argument that goes with `mbedtls_ctr_drbg_random` where the TLS library asks for a random function.
    [[nodiscard]] mbedtls_ctr_drbg_context* drbg() { return m_drbg.get(); }

private:
    random();

    static int seed_source(void* self, unsigned char* output, std::size_t wanted, std::size_t* produced);

    lib::owned<mbedtls_entropy_context, mbedtls_entropy_init, mbedtls_entropy_free> m_entropy;
    lib::owned<mbedtls_ctr_drbg_context, mbedtls_ctr_drbg_init, mbedtls_ctr_drbg_free> m_drbg;
    crypto::digest m_seed_state;
};

}  // namespace zelt
