#include "cal/eth/eth_statistics.h"

#include <algorithm>

namespace cal::eth {

std::optional<std::uint64_t> EthStatistics::read(keys::diagnostic key) {
    using enum soc::gem::Counter;
    using Key = keys::diagnostic;
    switch (key) {
        case Key::RxOctets: return sum({RxOctets});
        case Key::RxUnicastPackets: return unicast(RxBroadcast, RxMulticast, RxFrames);
        case Key::RxMulticastPackets: return sum({RxMulticast});
        case Key::RxBroadcastPackets: return sum({RxBroadcast});
        case Key::RxNonunicastPackets: return sum({RxBroadcast, RxMulticast});
        case Key::RxAllPackets: return sum({RxFrames});
        case Key::RxDiscardedPackets: return rxDiscarded.load();
        case Key::RxErrors:
            return sum({RxUndersize, RxOversize, RxJabbers, RxFcsErrors, RxLengthErrors, RxSymbolErrors,
                        RxAlignmentErrors, RxResourceErrors, RxOverruns, RxIpChecksumErrors, RxTcpChecksumErrors,
                        RxUdpChecksumErrors});
        case Key::RxInternalErrors:
            return sum({RxUndersize, RxJabbers, RxLengthErrors, RxSymbolErrors, RxResourceErrors, RxOverruns});
        case Key::RxAlignmentErrors: return sum({RxAlignmentErrors});
        case Key::RxFcsErrors: return sum({RxFcsErrors});
        case Key::RxOversizeErrors: return sum({RxOversize});
        case Key::RxSymbolErrors: return sum({RxSymbolErrors});
        case Key::TxOctets: return sum({TxOctets});
        case Key::TxUnicastPackets: return unicast(TxBroadcast, TxMulticast, TxFrames);
        case Key::TxMulticastPackets: return sum({TxMulticast});
        case Key::TxBroadcastPackets: return sum({TxBroadcast});
        case Key::TxNonunicastPackets: return sum({TxBroadcast, TxMulticast});
        case Key::TxAllPackets: return sum({TxFrames});
        case Key::TxDiscardedPackets: return txDiscarded.load();
        case Key::TxErrors: return sum({TxUnderruns, TxExcessiveCollisions, TxLateCollisions});
        case Key::TxInternalErrors: return sum({TxUnderruns});
        case Key::TxDeferred: return sum({TxDeferred});
        case Key::TxSingleCollision: return sum({TxSingleCollisions});
        case Key::TxMultiCollisions: return sum({TxMultipleCollisions});
        case Key::TxLateCollisions: return sum({TxLateCollisions});
        case Key::TxExcessiveCollisions: return sum({TxExcessiveCollisions});
        case Key::TxCarrierSenseErrors: return sum({TxCarrierSenseErrors});
        case Key::RxQueueCount:
        case Key::TxQueueCount: return 1;
        case Key::PhyReadErrors: return phyReadErrors.load();
        case Key::PhyWriteErrors: return phyWriteErrors.load();
    }
    return std::nullopt;
}

void EthStatistics::clear() {
    soc::gem::clearCounters();
    std::fill(mTotals.begin(), mTotals.end(), 0);
    rxDiscarded = 0;
    txDiscarded = 0;
}

std::uint64_t EthStatistics::sum(std::initializer_list<Counter> counters) {
    static_assert(slotOf(Counter::RxUdpChecksumErrors) + 1 == kSlots);
    std::uint64_t total = 0;
    for (const Counter counter : counters) {
        total += mTotals[slotOf(counter)] += soc::gem::takeCount(counter);
    }
    return total;
}

// All frames are read last, so that one that arrives in between cannot make the difference negative.
std::uint64_t EthStatistics::unicast(Counter broadcast, Counter multicast, Counter all) {
    const std::uint64_t toGroups = sum({broadcast, multicast});
    return sum({all}) - toGroups;
}

}  // namespace cal::eth
