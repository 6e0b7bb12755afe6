// Holds a channel that one thread may replace while others ship on it. Those who ship never block, so they may be
// timer callbacks or interrupt handlers.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include <gsl/util>

#include "cal/kernel/os.h"
#include "cmb/mim/channel.h"

namespace cmb::mim {

class ChannelSlot {
public:
    explicit ChannelSlot(ChannelPtr channel = nullptr) : mChannel(std::move(channel)) {}

    // Calls `use` with the channel, unless that is being replaced just now.
    template <typename Use>
    void tryUse(Use use) {
        const auto leave = gsl::finally([this] { --mGate; });
        if ((mGate++ & kReplacing) == 0) {
            use(std::as_const(mChannel));
        }
    }

    // Sleeps until nobody uses the slot.
    void replace(ChannelPtr channel) {
        for (std::uint32_t idle = 0; !mGate.compare_exchange_strong(idle, kReplacing); idle = 0) {
            threadSleep(1);
        }
        mChannel.swap(channel);
        mGate -= kReplacing;
    }

private:
    static constexpr std::uint32_t kReplacing = 1U << 31;

    ChannelPtr mChannel;
    // The number of users, and `kReplacing`.
    std::atomic<std::uint32_t> mGate{0};
};

}  // namespace cmb::mim
