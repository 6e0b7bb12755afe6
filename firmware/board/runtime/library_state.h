// What the C and C++ libraries keep for each task (errno, conversion buffers, exceptions in flight), and their heap
// lock.
#pragma once

#include <cstddef>

#include "kernel/mutex.h"

namespace board {

constexpr std::size_t kMaxTasks = 1024;

struct LibraryState;

// A fatal stop when all are in use.
LibraryState* createLibraryState();
// Does nothing for null. It frees heap memory, so it may block.
void destroyLibraryState(LibraryState* state);
// With interrupts masked, at a task switch. Null selects the state that belongs to no task.
void selectLibraryState(LibraryState* state);

os::Mutex& heapMutex();

}  // namespace board
