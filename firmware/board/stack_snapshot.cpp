/*
 * Copies the last 4096 bytes of each core's stack into static buffers; the atomic exchange lets
 * one caller through, and later calls leave that first copy as it is.
 */
#include "board/stack_snapshot.h"

#include <algorithm>
#include <atomic>

#include "kernel/port/arm/exception.h"

namespace board {
namespace {

std::array<StackSnapshot, 2> snapshots;
std::atomic<bool> taken{false};

void copyTop(std::span<const os::StackWord> stack, StackSnapshot& snapshot) {
    // Stacks grow downwards, so the end holds the outermost frames.
    std::copy(stack.end() - snapshot.size(), stack.end(), snapshot.begin());
}

}  // namespace

alignas(8) Core1SystemStack core1SystemStack;

void takeStackSnapshot() {
    if (!taken.exchange(true)) {
        copyTop(os::interruptStack(), snapshots[0]);
        copyTop(core1SystemStack, snapshots[1]);
    }
}

const StackSnapshot& stackSnapshot(unsigned core) {
    return snapshots[core];
}

}  // namespace board
