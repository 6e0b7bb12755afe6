// lwIP answers every datagram to a closed port, and every packet of a protocol that it lacks, with an ICMP destination
// unreachable: a sweep of the ports would have the board send as fast as it receives, and fill the link and the packet
// pools for nothing. The linker's --wrap leads lwIP's calls here, which let a burst through and then one each 100 ms,
// as hosts commonly bound theirs. Only the stack's thread calls it, under the stack lock.
#include <lwip/icmp.h>

#include <algorithm>
#include <chrono>

#include "fieldbus/tl/tcpip/port/clock_hooks.h"

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds::rep kBurst = 10;
constexpr auto kRefillEvery = 100ms;

// A token bucket: each answer takes one, and one comes back each refill time, up to the burst.
class AnswerBudget {
public:
    [[nodiscard]] bool take() {
        const auto now = fieldbus::tl::tcpip::port::now();
        const auto refills = (now - mCountedUntil) / kRefillEvery;
        mCountedUntil += refills * kRefillEvery;
        mLeft = std::min(kBurst, mLeft + refills);
        if (mLeft == kBurst) {
            mCountedUntil = now;
        }
        if (mLeft == 0) {
            return false;
        }
        --mLeft;
        return true;
    }

private:
    std::chrono::milliseconds mCountedUntil{};
    std::chrono::milliseconds::rep mLeft = kBurst;
};

constinit AnswerBudget budget;

}  // namespace

extern "C" {

void __real_icmp_dest_unreach(pbuf* packet, icmp_dur_type type);
void __wrap_icmp_dest_unreach(pbuf* packet, icmp_dur_type type) {
    if (budget.take()) {
        __real_icmp_dest_unreach(packet, type);
    }
}
}
