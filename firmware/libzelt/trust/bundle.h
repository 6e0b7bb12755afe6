// The compressed file in which a release brings its intermediate certificates and policies. It is not signed as a
// whole: nothing in it counts until the resolver has checked it.
#pragma once

#include <vector>

#include "libzelt/pki/certificate.h"

namespace zelt {

struct credential_bundle {
    static constexpr unsigned max_unpacked_size = 256 * 1024;
    static constexpr unsigned max_items = 128;
    /// Many items can share one copy of their data, so this is not implied by the unpacked size.
    static constexpr unsigned max_item_size = 8 * 1024;

    /// Raises for a bundle that is malformed or too large, or that holds an item which does not parse.
    [[nodiscard]] static credential_bundle decode(byte_view stored);
    [[nodiscard]] static credential_bundle decode_unpacked(const bytes& unpacked);

    datetime::timestamp created = 0;
    std::vector<certificate> certificates;
    std::vector<policy> policies;
};

}  // namespace zelt
