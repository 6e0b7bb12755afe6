#include "libzelt/crypto/secret.h"

// The header lacks the linkage that the others declare.
extern "C" {
#include <mbedtls/constant_time.h>
}
#include <mbedtls/platform_util.h>

namespace zelt {

void wipe(byte_span data) {
    mbedtls_platform_zeroize(data.data(), data.size());
}

bool equal_in_constant_time(byte_view left, byte_view right) {
    return left.size() == right.size() && mbedtls_ct_memcmp(left.data(), right.data(), left.size()) == 0;
}

}  // namespace zelt
