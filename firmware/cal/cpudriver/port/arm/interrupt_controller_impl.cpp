/*
 * Routes interrupt settings to the core they concern: core 0's go straight to the interrupt
 * controller functions, core 1's vectors through the Core1Starter that the constructor creates.
 * Calls that change priorities, targets or vectors must come from core 0, while triggerSwi has no
 * such check. Clearing a vector installs a handler that logs the interrupt's id and aborts.
 */
#include "cal/cpudriver/interrupt_controller_impl.h"

#include <bitset>
#include <stdexcept>

#include "board/fatal.h"
#include "cal/cpudriver/heapless_error.h"
#include "cal/cpudriver/port/arm/core1_starter.h"
#include "cc/syslog/platform_log.h"
#include "soc/cpu.h"
#include "soc/register.h"

namespace cal::cpudriver {
namespace {

constexpr soc::Register kSoftwareInterrupt(0xF8F01F00);
constexpr std::uint32_t kToAllOtherCores = soc::bit(24);

void requireCore0() {
    if (soc::coreId() != 0) {
        throw HeaplessError<std::runtime_error>{"api call from wrong core"};
    }
}

void Unassigned_interrupt_handler(void* id, unsigned sourceCore) {
    platformLine(cc::syslog::kLevelError)
        << "Interrupt on unassigned vector! id " << reinterpret_cast<std::uintptr_t>(id) << " cpu " << sourceCore;
    local_abort();
}

}  // namespace

InterruptControllerImpl::InterruptControllerImpl(std::shared_ptr<cc::syslog::ILogger> logger, std::uint16_t coreCount) {
    prepare(coreCount);
    if (coreCount == 2) {
        try {
            // If this throws, mCore1 stays null and construction still succeeds; an exception from
            // prepare is not caught here.
            mCore1 = std::make_unique<Core1Starter>(logger);
        } catch (const std::exception& error) {
            logger->makeLine5() << "ERROR STARTING CORE1 : " << error.what() << " REVERTING TO SINGLECORE";
        }
    }
}

InterruptControllerImpl::~InterruptControllerImpl() = default;

std::uint16_t InterruptControllerImpl::getCoreId() const {
    return static_cast<std::uint16_t>(soc::coreId());
}

void InterruptControllerImpl::setPriority(std::uint32_t id, std::uint32_t priority) {
    requireCore0();
    gicSetPriority(id, priority);
}

void InterruptControllerImpl::setTarget(std::uint32_t id, const std::vector<std::uint16_t>& cores) {
    requireCore0();
    // One bit for each core, so {0, 1} gives mask 3, a repeated core changes nothing and an empty
    // list gives 0. A core number of 32 or more makes set throw std::out_of_range.
    std::bitset<32> targets;
    for (const std::uint16_t core : cores) {
        targets.set(core);
    }
    gicSetTarget(id, targets.to_ulong());
}

void InterruptControllerImpl::setVector(std::uint16_t core, std::uint32_t id, InterruptHandler handler,
                                        void* argument) {
    requireCore0();
    if (core >= getCoreCount()) {
        throw std::invalid_argument("Nonexistent coreid requested");
    }
    if (core == 0) {
        gicRegisterVector(id, 0, 0, handler, argument);
        return;
    }
    // The lambda changes only the handler and its argument; manualAck is left to setManualAck.
    mCore1->changeVector(id, [&](InterruptVector& vector) {
        vector.handler = handler;
        vector.argument = argument;
    });
}

void InterruptControllerImpl::clearVector(std::uint16_t core, std::uint32_t id) {
    // The id doubles as the handler's argument, which is how the handler can name the vector.
    setVector(core, id, Unassigned_interrupt_handler, reinterpret_cast<void*>(id));
}

void InterruptControllerImpl::setManualAck(std::uint32_t id, bool manual) {
    requireCore0();
    gicSetManualAck(id, manual);
    if (mCore1) {
        mCore1->changeVector(id, [manual](InterruptVector& vector) { vector.manualAck = manual; });
    }
}

void InterruptControllerImpl::triggerSwi(std::uint32_t id) {
    // The handler must see all that was written before.
    soc::dataBarrier();
    // Id 5 writes 0x01000005.
    kSoftwareInterrupt.write(kToAllOtherCores | id);
}

}  // namespace cal::cpudriver
