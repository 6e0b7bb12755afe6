// Natively the tasks are threads of the host, whose debugger shows their stacks, and the board's memory map is not
// there to walk: the dump prints nothing.
#include "cal/cpudriver/kernel_debug_info.h"

namespace cal::kernel {

void KernelDebugInfo::exitDump(cpudriver::ExitInfoPrinter& /*out*/) {}

}  // namespace cal::kernel
