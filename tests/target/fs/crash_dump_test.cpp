#include <cstdlib>

#include "cal/cpudriver/exit_handler.h"
#include "fs/crash/crash_fs_barebone.h"
#include "fs/mount/board_flash.h"
#include "fs/mount/mount.h"
#include "tests/target/support/target_test.h"

void thenNothing() {}

// The second stop finishes the dump that the first began.
void thenStopAgain() {
    std::abort();
}

// The worst moment: the controller's lock is held, and the chip has been told to expect a write. The abort function
// ends as THEN says.
TARGET_TEST(StopsInTheMiddleOfAFlashOperation) {
    FsModuleList(FsStartPhase::First);
    CHECK_EQ(mount_named_volume("flash0"), 0);
    cal::cpudriver::setCrashDumpFactory(cal::fs::makeCrashDump);
    cal::cpudriver::ExitHandlerRegistered handler;
    handler.registerAbortFunction([](cal::cpudriver::ExitInfoPrinter& printer) {
        for (int line = 0; line < 100; ++line) {
            printer.print("the state of a component\r\n");
        }
        THEN();
    });

    fs::QspiPort& port = fs::init_flash0_drivers().port;
    port.acquire();
    CHECK(port.transfer({fs::nor::kWriteEnable}));
    std::abort();
}
