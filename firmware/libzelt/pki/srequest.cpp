/*
 * Parses a DER signing request into an mbedtls structure, which keeps its own copy of the bytes;
 * the binary and PEM forms both come from that copy.
 */
#include "libzelt/pki/srequest.h"

#include "libzelt/crypto/encoding.h"
#include "libzelt/pki/dist_name.h"

namespace zelt {

srequest::srequest(byte_view der) : storable(st_item_type::signing_request) {
    ZELT_CHECK(mbedtls_x509_csr_parse_der(csr.get(), der.data(), der.size()));
    dist_name subject;
    subject.parse(&csr->subject);
    cn = subject["CN"];
}

std::string srequest::as_string() const {
    return crypto::armour({"-----BEGIN CERTIFICATE REQUEST-----\n", "-----END CERTIFICATE REQUEST-----"}, as_bin());
}

}  // namespace zelt
