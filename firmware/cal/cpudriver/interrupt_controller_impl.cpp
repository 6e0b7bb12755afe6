// The pool of software interrupts, which is the same on every port.
#include "cal/cpudriver/interrupt_controller_impl.h"

#include <new>

namespace cal::cpudriver {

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
