// The process-wide kernel object: the thread list, and the kernel's shell commands when there is a shell.
#pragma once

#include <vector>

#include "cal/kernel/thread_list.h"
#include "cc/shell/shell.h"

namespace cal {

class Kernel {
public:
    // Made on first use.
    static Kernel& instance();

    IThreadList& threads() { return mThreads; }

private:
    Kernel();

    ThreadList mThreads;
    std::vector<cc::shell::Registration> mCommands;
};

}  // namespace cal
