// Every fuzz target runs as "Main Task" of the native kernel.
#include "cal/kernel/kernel_start.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    cal::startKernel();
    return 0;
}
