// What is the same on every port: the start of the constructor, and the pool of software interrupts.
#include "cal/cpudriver/interrupt_controller_impl.h"

#include <new>
#include <stdexcept>

namespace cal::cpudriver {

void InterruptControllerImpl::prepare(std::uint16_t coreCount) {
    if (coreCount > 2) {
        throw std::invalid_argument("InterruptControllerImpl supports max 2 cores");
    }
    for (std::uint32_t id = 0; id < kSoftwareInterrupts; ++id) {
        mFreeSwis.push(id);
    }
}

std::uint32_t InterruptControllerImpl::allocSwi() {
    std::uint32_t id = 0;
    if (!mFreeSwis.pop(id)) {
        throw std::bad_alloc();
    }
    return id;
}

void InterruptControllerImpl::freeSwi(std::uint32_t id) {
    if (!mFreeSwis.push(id)) {
        throw std::bad_alloc();
    }
}

}  // namespace cal::cpudriver
