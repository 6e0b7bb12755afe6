// The exact list of enabled multicast groups. The MAC only tests one of 64 hash bits, so groups that share a bucket
// would leak into each other. Any task may use it.
#pragma once

#include <array>
#include <cstdint>

#include "cal/eth/eth_types.h"
#include "cal/kernel/mutex.h"
#include "cc/pmr/memory_resource_non_blocking.h"

namespace cal::eth {

// Every operation throws std::invalid_argument for a unicast address.
class EthFilter {
public:
    static constexpr std::size_t kMaxAddresses = 110;

    EthFilter();

    // The bucket that the MAC tests for this address.
    [[nodiscard]] static std::uint32_t xEmacHash(const eth_addr& address);

    // False when the list is full.
    [[nodiscard]] bool enableMulticastAddress(const eth_addr& address);
    // False when it was not enabled.
    [[nodiscard]] bool disableMulticastAddress(const eth_addr& address);
    [[nodiscard]] bool accepts(const eth_addr& address);

private:
    struct EthAddressItem;
    using Link = cc::pmr::unique_ptr<EthAddressItem>;

    struct EthAddressItem {
        eth_addr address{};
        Link next;
    };

    // The link that holds the address, or the empty one at the end of its bucket's chain.
    Link& find(const eth_addr& address);

    cc::pmr::memory_resource_non_blocking mItems;
    std::array<Link, 64> mBuckets;
    Mutex mMutex{"EthFilter"};
};

}  // namespace cal::eth
