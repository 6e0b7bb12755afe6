// The process-wide kernel object: the thread list, and the kernel's shell commands when there is a shell.
#pragma once

#include "cal/kernel/thread_list.h"

namespace cal {

class Kernel {
public:
    // Made on first use.
    static Kernel& instance();

    IThreadList& threads() { return mThreads; }

private:
    Kernel() = default;

    ThreadList mThreads;
};

}  // namespace cal
