// Natively there is one core, and no interrupt handler is ever called: a software interrupt, which goes to the other
// cores only, reaches none, and the vectors, priorities and targets have no controller to go to.
#include "cal/cpudriver/interrupt_controller_impl.h"

#include <stdexcept>

#include "soc/cpu.h"

namespace cal::cpudriver {

// There is no core 1 to hold.
class Core1Starter {};

InterruptControllerImpl::InterruptControllerImpl(std::shared_ptr<cc::syslog::ILogger> logger, std::uint16_t coreCount) {
    prepare(coreCount);
    if (coreCount == 2) {
        logger->makeLine5() << "ERROR STARTING CORE1 : no second core natively REVERTING TO SINGLECORE";
    }
}

InterruptControllerImpl::~InterruptControllerImpl() = default;

std::uint16_t InterruptControllerImpl::getCoreId() const {
    return static_cast<std::uint16_t>(soc::coreId());
}

void InterruptControllerImpl::setPriority(std::uint32_t /*id*/, std::uint32_t /*priority*/) {}

void InterruptControllerImpl::setTarget(std::uint32_t /*id*/, const std::vector<std::uint16_t>& /*cores*/) {}

void InterruptControllerImpl::setVector(std::uint16_t core, std::uint32_t /*id*/, InterruptHandler /*handler*/,
                                        void* /*argument*/) {
    if (core >= getCoreCount()) {
        throw std::invalid_argument("Nonexistent coreid requested");
    }
}

void InterruptControllerImpl::clearVector(std::uint16_t core, std::uint32_t id) {
    setVector(core, id, nullptr, nullptr);
}

void InterruptControllerImpl::setManualAck(std::uint32_t /*id*/, bool /*manual*/) {}

void InterruptControllerImpl::triggerSwi(std::uint32_t /*id*/) {}

}  // namespace cal::cpudriver
