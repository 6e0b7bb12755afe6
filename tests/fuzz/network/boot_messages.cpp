// Everything that a boot server can send. Outside the enforced mode an unsigned manifest leads on into the loader.
#include <cstdlib>

#include "libzelt/comm/remote_boot.h"
#include "libzelt/core/state.h"
#include "tests/support/recorded_server.h"

namespace {

void* entryAfterBoot(cc::ByteView script, zelt::security_mode_t mode) {
    static zelt::storage store("null", false);
    zelt::security_mode = mode;
    test::RecordedServer server(script);
    void* entry = nullptr;
    bool booted = false;
    try {
        booted = zelt::remote_boot(store, server, &entry, [](std::uint32_t*, std::uint32_t) { return true; });
    } catch (const zelt::error&) {
    }
    if (!booted && entry != nullptr) {
        std::abort();
    }
    return entry;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    entryAfterBoot({data, size}, zelt::security_mode_t::software);
    if (entryAfterBoot({data, size}, zelt::security_mode_t::enforced) != nullptr) {
        std::abort();
    }
    return 0;
}
