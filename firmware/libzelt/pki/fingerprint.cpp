#include "libzelt/pki/fingerprint.h"

#include <algorithm>

#include "cc/text.h"
#include "libzelt/core/error.h"
#include "libzelt/crypto/digest.h"
#include "libzelt/pki/storable.h"

namespace zelt {

fingerprint fingerprint::of(byte_view data) {
    if (data.empty()) {
        ZELT_NOTICE("Computing fingerprint of empty data");
    }
    return {crypto::sha256({data})};
}

fingerprint fingerprint::from_storable(const storable& item) {
    return of(item.as_bin());
}

void fingerprint::set(byte_view data) {
    if (data.size() != value.size()) {
        ZELT_RAISE("Wrong size: expected %u bytes, got %u bytes", length_of(value), length_of(data));
    }
    std::ranges::copy(data, value.begin());
}

std::string fingerprint::short_hex() const {
    constexpr std::size_t bytes_shown = 6;
    return cc::toHex(byte_view(value).first(bytes_shown));
}

std::string fingerprint::hex() const {
    return cc::toHex(value);
}

}  // namespace zelt
