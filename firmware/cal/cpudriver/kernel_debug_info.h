#pragma once

#include "cal/cpudriver/exit_info_printer.h"

namespace cal::kernel {

class KernelDebugInfo {
public:
    // The abort function that prints every task with its stack, both interrupt stacks and the heap's extent.
    // Natively it prints nothing.
    static void exitDump(cpudriver::ExitInfoPrinter& out);
};

}  // namespace cal::kernel
