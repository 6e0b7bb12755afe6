#include "soc/global_timer.h"

#include "soc/register.h"

namespace soc {
namespace {

constexpr Register kCountLow(0xF8F00200);
constexpr Register kCountHigh(0xF8F00204);

}  // namespace

std::uint64_t globalTimerCount() {
    // The low word may carry between the two reads.
    for (;;) {
        const std::uint32_t high = kCountHigh.read();
        const std::uint32_t low = kCountLow.read();
        if (kCountHigh.read() == high) {
            return std::uint64_t{high} << 32 | low;
        }
    }
}

void busyWait(std::chrono::microseconds duration) {
    static_cast<void>(pollUntil(duration, [] { return false; }));
}

}  // namespace soc
