/*
 * Implements a nesting mutex with priority inheritance on top of the scheduler's wait queues. Each
 * task heads a chain of the mutexes it owns, linked through mNextOfOwner, and its priority is
 * worked out from that chain. An unlock hands the mutex straight to the first waiter, so it is
 * never free while somebody waits. The state changes with interrupts masked.
 */
#include "kernel/mutex.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "kernel/scheduler.h"

namespace os {

Error Mutex::lock() {
    const soc::InterruptMask masked;
    const Error error = tryLock();
    // The mask covers both the attempt and the blocking, so no unlock can come in between and
    // leave the caller waiting for a free mutex.
    return error == Error::WouldBlock ? scheduler::block(&mQueue, kForever) : error;
}

Error Mutex::tryLock() {
    if (!isRunning()) {
        return Error::None;
    }
    const soc::InterruptMask masked;
    if (const Error refusal = scheduler::checkBlockingAllowed(); refusal != Error::None) {
        return refusal;
    }
    if (mQueue.owner == nullptr) {
        giveTo(*currentTask());
    } else if (mQueue.owner == currentTask()) {
        ++mDepth;
    } else {
        return Error::WouldBlock;
    }
    return Error::None;
}

Error Mutex::unlock() {
    if (!isRunning()) {
        return Error::None;
    }
    const soc::InterruptMask masked;
    if (const Error refusal = scheduler::checkBlockingAllowed(); refusal != Error::None) {
        return refusal;
    }
    if (mQueue.owner != currentTask()) {
        return Error::NotOwner;
    }
    // Two locks by the owner need two unlocks; only the second passes the mutex on.
    if (--mDepth == 0) {
        passOn();
        scheduler::reschedule();
    }
    return Error::None;
}

void Mutex::abandon() {
    const soc::InterruptMask masked;
    if (mQueue.owner != nullptr) {
        takeFromOwner();
        scheduler::wakeAll(mQueue, Error::ObjectDeleted);
        scheduler::reschedule();
    }
}

// The smaller number wins: an owner with priority 10, whose two mutexes have first waiters at 7
// and 12, gets 7.
Priority Mutex::priorityDueTo(const Task& owner) {
    Priority priority = owner.options.priority;
    for (const Mutex* mutex = owner.firstOwnedMutex; mutex != nullptr; mutex = mutex->mNextOfOwner) {
        if (const Task* waiter = mutex->mQueue.waiters.front()) {
            priority = std::min(priority, waiter->priority);
        }
    }
    return priority;
}

void Mutex::releaseAllOf(Task& owner) {
    // passOn takes the mutex off the head of the chain, which ends the loop. Rescheduling is left
    // to the caller.
    while (owner.firstOwnedMutex != nullptr) {
        owner.firstOwnedMutex->passOn();
    }
}

void Mutex::giveTo(Task& task) {
    mQueue.owner = &task;
    mDepth = 1;
    mNextOfOwner = std::exchange(task.firstOwnedMutex, this);
}

void Mutex::takeFromOwner() {
    Task* owner = std::exchange(mQueue.owner, nullptr);
    Mutex** link = &owner->firstOwnedMutex;
    // Has no check for null, and so relies on an owned mutex being on its owner's chain.
    while (*link != this) {
        link = &(*link)->mNextOfOwner;
    }
    *link = mNextOfOwner;
    // Comes after the unlinking, so that waiters of this mutex no longer count for the former
    // owner.
    scheduler::updatePriority(owner);
}

// The heir is the most urgent waiter, so those that still wait cannot raise its priority.
void Mutex::passOn() {
    takeFromOwner();
    if (Task* heir = mQueue.waiters.front()) {
        scheduler::wake(*heir, Error::None);
        // Ownership is set before the heir runs again, so its lock() returns with the mutex
        // already held.
        giveTo(*heir);
    }
}

MutexGuard::MutexGuard(Mutex& mutex) : mMutex(mutex) {
    if (mMutex.lock() != Error::None) {
        std::abort();
    }
}

MutexGuard::~MutexGuard() {
    if (mMutex.unlock() != Error::None) {
        std::abort();
    }
}

}  // namespace os
