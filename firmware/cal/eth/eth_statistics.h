// The 64-bit counters of a link. The MAC's own are short and clear when they are read, so they are summed up here.
// Any task may use it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <optional>

#include "cal/eth/eth_types.h"
#include "soc/gem.h"

namespace cal::eth {

class EthStatistics {
public:
    // Nothing for an unknown key.
    [[nodiscard]] std::optional<std::uint64_t> read(keys::diagnostic key);
    // Leaves the MDIO errors.
    void clear();

    std::atomic<std::uint64_t> rxDiscarded = 0;
    std::atomic<std::uint64_t> txDiscarded = 0;
    std::atomic<std::uint64_t> phyReadErrors = 0;
    std::atomic<std::uint64_t> phyWriteErrors = 0;

private:
    using Counter = soc::gem::Counter;

    static constexpr std::size_t slotOf(Counter counter) {
        return (static_cast<std::size_t>(counter) - static_cast<std::size_t>(Counter::TxOctets)) /
               sizeof(std::uint32_t);
    }

    std::uint64_t sum(std::initializer_list<Counter> counters);
    std::uint64_t unicast(Counter broadcast, Counter multicast, Counter all);

    static constexpr std::size_t kSlots = 45;
    std::array<std::atomic<std::uint64_t>, kSlots> mTotals{};
};

}  // namespace cal::eth
