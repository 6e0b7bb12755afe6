/*
 * Loads the input as a boot manifest, tolerating only a zelt::error.
 */
#include "libzelt/boot/manifest.h"
#include "tests/fuzz/libzelt/support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    test::tolerateRefusal([&] { zelt::manifest().load({data, size}); });
    return 0;
}
