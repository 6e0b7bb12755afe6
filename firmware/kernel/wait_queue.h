#pragma once

#include "kernel/task.h"

namespace os {

// What a task can wait on: the waiters, most urgent first, and the owner who inherits their priority.
struct WaitQueue {
    enum class Kind { Semaphore, Mutex };

    constexpr WaitQueue(Kind objectKind, const char* objectName) : kind(objectKind), name(objectName) {}

    Kind kind;
    const char* name;
    TaskQueue waiters;
    Task* owner = nullptr;
};

}  // namespace os
