#include "cal/eth/eth_filter.h"

#include <stdexcept>
#include <utility>

#include "soc/gem.h"

namespace cal::eth {

EthFilter::EthFilter()
    : mItems(alignof(EthAddressItem), kMaxAddresses * sizeof(EthAddressItem), sizeof(EthAddressItem)) {}

std::uint32_t EthFilter::xEmacHash(const eth_addr& address) {
    if (!isGroupAddress(address)) {
        throw std::invalid_argument("EthFilter::xEmacHash(): unicast address");
    }
    constexpr unsigned kHashBits = 6;
    std::uint32_t hash = 0;
    for (unsigned bit = 0; bit < address.size() * 8; ++bit) {
        hash ^= (address[bit / 8] >> (bit % 8) & 1U) << (bit % kHashBits);
    }
    return hash;
}

bool EthFilter::enableMulticastAddress(const eth_addr& address) {
    const std::lock_guard lock(mMutex);
    Link& link = find(address);
    if (!link && mItems.freeBlocks() != 0) {
        link = cc::pmr::make_unique<EthAddressItem>(mItems);
        link->address = address;
        soc::gem::setHashBit(xEmacHash(address), true);
    }
    return link != nullptr;
}

bool EthFilter::disableMulticastAddress(const eth_addr& address) {
    const std::lock_guard lock(mMutex);
    Link& link = find(address);
    if (!link) {
        return false;
    }
    const Link removed = std::move(link);
    link = std::move(removed->next);
    const std::uint32_t bucket = xEmacHash(address);
    soc::gem::setHashBit(bucket, mBuckets[bucket] != nullptr);
    return true;
}

bool EthFilter::accepts(const eth_addr& address) {
    const std::lock_guard lock(mMutex);
    return find(address) != nullptr;
}

EthFilter::Link& EthFilter::find(const eth_addr& address) {
    Link* link = &mBuckets[xEmacHash(address)];
    while (*link && (*link)->address != address) {
        link = &(*link)->next;
    }
    return *link;
}

}  // namespace cal::eth
