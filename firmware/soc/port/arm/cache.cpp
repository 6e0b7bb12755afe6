#include "soc/cache.h"

#include <initializer_list>

#include "soc/cpu.h"
#include "soc/port/arm/l2_cache.h"

namespace soc {
namespace {

constexpr std::uint32_t kLineMask = kCacheLineSize - 1;

template <typename Operation>
void forEachLine(const void* start, std::size_t size, Operation operation) {
    const std::uint32_t end = busAddress(start) + size;
    for (std::uint32_t line = busAddress(start) & ~kLineMask; line < end; line += kCacheLineSize) {
        operation(line);
    }
    dataBarrier();
}

void drainL2() {
    l2::kSync.write(0);
    dataBarrier();
}

}  // namespace

// Inner cache first, so that what it writes back is carried on by the outer one.
void cleanDataCache(const void* start, std::size_t size) {
    forEachLine(start, size, [](std::uint32_t line) {
        asm volatile("mcr p15, 0, %0, c7, c10, 1" ::"r"(line) : "memory");
    });
    forEachLine(start, size, [](std::uint32_t line) { l2::kCleanLine.write(line); });
    drainL2();
}

// Outer cache first, so that the inner one cannot refill from a stale line.
void invalidateDataCache(void* start, std::size_t size) {
    if (size == 0) {
        return;
    }
    for (const std::uint32_t edge : {busAddress(start), busAddress(start) + size}) {
        if ((edge & kLineMask) != 0) {
            cleanDataCache(pointerAt(edge), 1);
        }
    }
    forEachLine(start, size, [](std::uint32_t line) { l2::kInvalidateLine.write(line); });
    drainL2();
    forEachLine(start, size, [](std::uint32_t line) {
        asm volatile("mcr p15, 0, %0, c7, c6, 1" ::"r"(line) : "memory");
    });
}

}  // namespace soc
