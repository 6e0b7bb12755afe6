/*
 * Keeps received bytes in a ring of kCapacity bytes, where mStart is the oldest byte and mSize the
 * fill. append writes behind the fill and take reads from mStart, each in up to two pieces around
 * the end of the ring.
 */
#include "fieldbus/tl/tcpip/sockets/receive_window.h"

#include <algorithm>
#include <new>

#include "fieldbus/ll/netpkt/global_pools.h"

namespace fieldbus::tl::tcpip::sockets {
namespace {

constexpr std::size_t kCapacity = TCP_WND;
static_assert(kCapacity <= ll::netpkt::GlobalPools::kLargeBuffer);

}  // namespace

ReceiveWindow::ReceiveWindow() : mRing(ll::netpkt::globalPools().allocate(kCapacity)) {
    if (!mRing) {
        throw std::bad_alloc();
    }
}

bool ReceiveWindow::append(const pbuf& chain) {
    if (chain.tot_len > kCapacity - mSize) {
        return false;
    }
    // With mStart 35000, an empty ring of 35040 and a chain of 100 bytes, 40 go to the end and 60
    // to the front. Without a wrap the second copy has length 0.
    const std::size_t end = (mStart + mSize) % kCapacity;
    const u16_t beforeWrap = pbuf_copy_partial(&chain, mRing->data + end, static_cast<u16_t>(kCapacity - end), 0);
    pbuf_copy_partial(&chain, mRing->data, static_cast<u16_t>(chain.tot_len - beforeWrap), beforeWrap);
    mSize += chain.tot_len;
    return true;
}

std::size_t ReceiveWindow::take(cc::ByteSpan destination) {
    const std::size_t count = std::min(destination.size(), mSize);
    const std::size_t beforeWrap = std::min(count, kCapacity - mStart);
    // The inner copy runs first and answers where the outer one goes on.
    std::copy_n(mRing->data, count - beforeWrap, std::copy_n(mRing->data + mStart, beforeWrap, destination.data()));
    mStart = (mStart + count) % kCapacity;
    mSize -= count;
    return count;
}

}  // namespace fieldbus::tl::tcpip::sockets
