/*
 * Answers status and data reads by comparing the machine's time with a deadline that reset sets,
 * so no alarm is needed; an early data read is reported, yields 0 and does not use up a word.
 */
#include "sim/devices/tag_block.h"

#include <utility>

namespace sim {
namespace {

constexpr std::uint32_t kSize = 0x10000;
constexpr std::uint32_t kStatus = 0x0;
constexpr std::uint32_t kData = 0x4;
constexpr Time kShiftTime = std::chrono::microseconds(10);

}  // namespace

TagBlock::TagBlock(Machine& machine, std::optional<std::uint64_t> tag) : mMachine(machine), mTag(tag) {
    reset();
    machine.map(kBase, kSize, *this);
}

std::uint32_t TagBlock::read(std::uint32_t offset) {
    if (offset == kStatus) {
        return ready() ? 1 : 0;
    }
    if (offset != kData) {
        mMachine.reportUnknownRegister("tag block", offset);
        return 0;
    }
    if (!ready()) {
        mMachine.report("tag block: read before it is ready");
        return 0;
    }
    // A tag of 0x1111111122222222 gives 0x11111111, then 0x22222222, then the high word again.
    return static_cast<std::uint32_t>(std::exchange(mHighWordNext, !mHighWordNext) ? *mTag >> 32 : *mTag);
}

void TagBlock::write(std::uint32_t offset, std::uint32_t /*value*/) {
    mMachine.reportUnknownRegister("tag block", offset);
}

void TagBlock::reset() {
    mReadyAt = mMachine.now() + kShiftTime;
    mHighWordNext = true;
}

}  // namespace sim
