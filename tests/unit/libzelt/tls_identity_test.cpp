#include "libzelt/comm/tls_comm.h"
#include "libzelt/core/state.h"
#include "libzelt/element/master_key.h"
#include "tests/unit/libzelt/support.h"
#include "tests/unit/support/looped_network.h"
#include "tests/unit/support/mounted_volumes.h"

namespace zelt {
namespace {

struct TlsIdentity : testing::Test {
    TlsIdentity() { system_name = "device"; }

    static storage store_from(const char* fixture) {
        test::writeFile(storage::software_path, test::fixture(fixture));
        return {storage::software_path, true};
    }

    sim::NativeMachine machine;
    test::MountedVolumes volumes{machine};
};

TEST_F(TlsIdentity, BothSidesProveTheirNameThroughAnAuthorityThatOnlyTheirChainShows) {
    test::LoopedNetwork network(machine);
    network.start();
    storage store = store_from("tls_chain.kdb");
    security_mode = security_mode_t::enforced;
    tls_comm server(store);
    tls_comm client(store);

    server.listen(30002);
    const test::Thread serving([&] { EXPECT_EQ(server.accept(false), "device (169.254.77.94)"); });
    EXPECT_EQ(client.connect(test::LoopedNetwork::kHost, 30002, nullptr), "device (169.254.77.94)");
}

TEST_F(TlsIdentity, AChainWithAMissingOrAFalseIssuerIsRefused) {
    for (const auto& [fixture, reason] : {std::pair{"tls_gap.kdb", "missing certificate 'CN=authority'"},
                                          {"tls_forged.kdb", "trust chain from CN=device to CN=authority is broken"}}) {
        storage store = store_from(fixture);
        const auto construct = [&] { return tls_comm(store).port(); };
        EXPECT_RAISES(construct(), reason);
    }
}

}  // namespace
}  // namespace zelt
