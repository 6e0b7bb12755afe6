#pragma once

#include "kernel/task.h"

namespace cal {

constexpr const char* kMainTaskName = "Main Task";
extern os::Task mainTask;

// Initialises the kernel, creates "Main Task" with that body and starts the kernel. On the board it does not return.
// A native program passes no body, and goes on as "Main Task" itself.
void startKernel(void (*body)(void*) = nullptr, void* argument = nullptr);

}  // namespace cal
