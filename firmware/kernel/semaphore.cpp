#include "kernel/semaphore.h"

#include <limits>

#include "kernel/scheduler.h"

namespace os {

Error Semaphore::wait(Ticks timeout) {
    const soc::InterruptMask masked;
    if (tryWait() == Error::None) {
        return Error::None;
    }
    const Error refusal = scheduler::checkBlockingAllowed();
    return refusal != Error::None ? refusal : scheduler::block(&mQueue, timeout);
}

Error Semaphore::tryWait() {
    const soc::InterruptMask masked;
    if (mCount == 0) {
        return Error::WouldBlock;
    }
    --mCount;
    return Error::None;
}

Error Semaphore::signal() {
    const soc::InterruptMask masked;
    if (Task* waiter = mQueue.waiters.front()) {
        scheduler::wake(*waiter, Error::None);
        scheduler::reschedule();
    } else if (mCount == std::numeric_limits<std::uint32_t>::max()) {
        return Error::Overflow;
    } else {
        ++mCount;
    }
    return Error::None;
}

void Semaphore::abandon() {
    const soc::InterruptMask masked;
    scheduler::wakeAll(mQueue, Error::ObjectDeleted);
    scheduler::reschedule();
}

}  // namespace os
