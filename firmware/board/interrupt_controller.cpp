#include "board/interrupt_controller.h"

#include <algorithm>

#include "soc/cpu.h"
#include "soc/register.h"

namespace {

using soc::Register;

constexpr Register kInterfaceControl(0xF8F00100);
constexpr Register kPriorityMask(0xF8F00104);
constexpr Register kBinaryPoint(0xF8F00108);
constexpr Register kAcknowledge(0xF8F0010C);
constexpr Register kEndOfInterrupt(0xF8F00110);
constexpr Register kDistributorControl(0xF8F01000);
constexpr Register kSetEnable(0xF8F01100);
constexpr Register kClearEnable(0xF8F01180);
constexpr Register kPriorityBytes(0xF8F01400);
constexpr Register kTargetBytes(0xF8F01800);

constexpr std::uint32_t kDistributorEnable = soc::bit(0);
// Secure and non-secure interrupts are signalled, and both are acknowledged here.
constexpr std::uint32_t kInterfaceEnable = soc::bit(0) | soc::bit(1) | soc::bit(2);
// All five implemented priority bits decide on preemption.
constexpr std::uint32_t kFullPreemption = 2;
constexpr soc::Field kPriorityInByte{7, 3};
constexpr std::uint32_t kEveryPriority = 0xFF;
constexpr std::uint32_t kAllTargets = 0xF;

constexpr soc::Field kInterruptId{9, 0};
constexpr soc::Field kSourceCore{13, 10};
constexpr std::uint32_t kSpuriousId = 1023;

constinit InterruptTable vectors;

void writeByteOf(Register array, std::uint32_t id, std::uint32_t value) {
    const unsigned low = 8 * (id % 4);
    array[id / 4].write(soc::Field{low + 7, low}, value);
}

void runHandler(const InterruptVector& vector, unsigned sourceCore) {
    const InterruptVector taken = vector;
    const std::uint32_t maskBefore = kPriorityMask.read();
    gicSetPriorityMask(kPriorityInByte(std::min(taken.priority + 1, kLowestInterruptPriority)));
    soc::unmaskInterrupts();
    taken.handler(taken.argument, sourceCore);
    soc::maskInterrupts();
    gicSetPriorityMask(maskBefore);
}

}  // namespace

void gicInit() {
    soc::maskInterrupts();
    kDistributorControl.setBits(kDistributorEnable);
    kInterfaceControl.setBits(kInterfaceEnable);
    kBinaryPoint.write(kFullPreemption);
    soc::unmaskInterrupts();
    gicSetPriorityMask(kEveryPriority);
}

bool gicRegisterVector(std::uint32_t id, std::uint32_t priority, std::uint32_t targets, InterruptHandler handler,
                       void* argument) {
    const soc::InterruptMask masked;
    if (targets > kAllTargets || !gicSetPriority(id, priority)) {
        return false;
    }
    vectors[id].handler = handler;
    vectors[id].argument = argument;
    return gicSetTarget(id, targets);
}

bool gicEnable(std::uint32_t id) {
    if (id >= kInterruptCount) {
        return false;
    }
    kSetEnable[id / 32].write(soc::bit(id % 32));
    return true;
}

void gicDisable(std::uint32_t id) {
    if (id < kInterruptCount) {
        kClearEnable[id / 32].write(soc::bit(id % 32));
    }
}

bool gicSetPriority(std::uint32_t id, std::uint32_t priority) {
    if (id >= kInterruptCount || priority > kLowestInterruptPriority) {
        return false;
    }
    const soc::InterruptMask masked;
    vectors[id].priority = priority;
    writeByteOf(kPriorityBytes, id, kPriorityInByte(priority));
    return true;
}

bool gicSetTarget(std::uint32_t id, std::uint32_t targets) {
    if (id >= kInterruptCount || targets > kAllTargets) {
        return false;
    }
    const soc::InterruptMask masked;
    writeByteOf(kTargetBytes, id, targets != 0 ? targets : soc::bit(0));
    return true;
}

bool gicSetManualAck(std::uint32_t id, bool manual) {
    if (id >= kInterruptCount) {
        return false;
    }
    const soc::InterruptMask masked;
    vectors[id].manualAck = manual;
    return true;
}

void gicSetPriorityMask(std::uint32_t mask) {
    if (mask <= kEveryPriority) {
        soc::dataBarrier();
        kPriorityMask.write(mask);
    }
}

void gicEndOfInterrupt(std::uint32_t acknowledged) {
    soc::dataBarrier();
    kEndOfInterrupt.write(acknowledged);
}

void gicDispatch() {
    gicDispatch(vectors);
}

void gicDispatch(const InterruptTable& table) {
    const std::uint32_t acknowledged = kAcknowledge.read();
    const std::uint32_t id = kInterruptId.of(acknowledged);
    if (id == kSpuriousId) {
        return;
    }
    const bool known = id < table.size();
    if (known && table[id].handler != nullptr) {
        runHandler(table[id], kSourceCore.of(acknowledged));
    }
    if (!known || !table[id].manualAck) {
        gicEndOfInterrupt(acknowledged);
    }
}
