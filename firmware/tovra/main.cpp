// From the reset code's call of `main` to the application's `startup`.
#include "board/console.h"
#include "board/interrupt_controller.h"
#include "board/start.h"
#include "board/tick.h"
#include "cal/kernel/kernel_start.h"
#include "kernel/kernel.h"
#include "tovra/startup.h"

namespace {

void runMainTask(void* /*unused*/) {
    gicInit();
    tickInit(os::kTickHz);
    os::startStatistics();
    uartInit();
    consoleWriteString("UCOS - uC/OS Init Started.\r\n");
    consolePrintf("UCOS - UCOS init done\r\n");
    startup();
}

}  // namespace

int main() {
    l2CacheSetup();
    cal::startKernel(runMainTask);
}
