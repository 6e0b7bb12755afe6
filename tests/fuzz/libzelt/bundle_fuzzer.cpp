// Takes the input for a bundle, and again for a bundle's unpacked content, which mutations of the packed form would
// hardly reach. Nothing in it is signed by this build's root, so no policy may ever verify.
#include <cstdlib>

#include "libzelt/trust/bundle.h"
#include "libzelt/trust/resolver.h"
#include "tests/fuzz/libzelt/support.h"

namespace {

void evaluate(const zelt::credential_bundle& bundle) {
    zelt::storage store("null", false);
    zelt::resolver authority(store);
    authority.add(bundle);
    for (const zelt::certificate& certificate : bundle.certificates) {
        static_cast<void>(authority.issuers_of(&certificate));
    }
    for (const zelt::policy& claim : bundle.policies) {
        std::string explanation;
        if (authority.verify(&claim, explanation)) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    test::tolerateRefusal([&] { evaluate(zelt::credential_bundle::decode({data, size})); });
    test::tolerateRefusal([&] { evaluate(zelt::credential_bundle::decode_unpacked({data, data + size})); });
    return 0;
}
