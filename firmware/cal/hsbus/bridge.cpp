/*
 * Ties the common block access to the bridge's base address and copies its nine counters one by
 * one; without the block they become 0.
 */
#include "cal/hsbus/bridge.h"

#include <algorithm>

namespace {

constexpr std::uint32_t kBase = 0x43C40000;
constexpr CalHsBusBridge::Counters kCounterOffsets{0x0C, 0x10, 0x14, 0x18, 0x20, 0x24, 0x28, 0x2C, 0x30};

}  // namespace

CalHsBusBridge::CalHsBusBridge() : Block(kBase, hasAnyId) {}

void CalHsBusBridge::readCounters() {
    std::transform(kCounterOffsets.begin(), kCounterOffsets.end(), mCounters.begin(),
                   [this](std::uint32_t offset) { return read(offset); });
}
