/*
 * Parses the input as a policy; if that succeeds, checks it against itself and turns it and its
 * end date into text.
 */
#include "libzelt/pki/policy.h"
#include "tests/fuzz/libzelt/support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    test::tolerateRefusal([&] {
        const zelt::policy parsed({data, size});
        static_cast<void>(parsed.allows(parsed));
        static_cast<void>(parsed.as_string());
        static_cast<void>(zelt::datetime::to_string(parsed.not_after));
    });
    return 0;
}
