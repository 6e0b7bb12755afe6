// The tops of both cores' interrupt stacks as they were when the trouble began, before reporting it wrote over them.
#pragma once

#include <array>

#include "kernel/task.h"

namespace board {

// What core 1's main function and its interrupt handlers run on.
using Core1SystemStack = std::array<os::StackWord, 8192 / sizeof(os::StackWord)>;
extern "C" Core1SystemStack core1SystemStack;

using StackSnapshot = std::array<os::StackWord, 4096 / sizeof(os::StackWord)>;

// Only the first call takes it.
void takeStackSnapshot();
const StackSnapshot& stackSnapshot(unsigned core);

}  // namespace board
