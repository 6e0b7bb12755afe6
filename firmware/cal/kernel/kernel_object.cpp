#include "cal/kernel/kernel_object.h"

#include "cal/kernel/shell_commands.h"

namespace cal {

Kernel::Kernel() {
    if (shellRegistry) {
        mCommands = kernel::registerShellCommands(*shellRegistry);
    }
}

Kernel& Kernel::instance() {
    // Never destroyed: other static objects own threads.
    static Kernel& kernel = *new Kernel;
    return kernel;
}

}  // namespace cal
