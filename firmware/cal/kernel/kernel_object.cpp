#include "cal/kernel/kernel_object.h"

namespace cal {

Kernel& Kernel::instance() {
    // Never destroyed: other static objects own threads.
    static Kernel& kernel = *new Kernel;
    return kernel;
}

}  // namespace cal
