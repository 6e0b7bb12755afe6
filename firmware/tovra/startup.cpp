#include "tovra/startup.h"

#include <cstdio>
#include <gsl/util>

#include "board/start.h"
#include "cal/cpudriver/crash_dump.h"
#include "cal/cpudriver/kernel_debug_info.h"
#include "cal/cpudriver/system_watchdog.h"
#include "cc/syslog/platform_log.h"
#include "fs/crash/crash_fs_barebone.h"
#include "soc/global_timer.h"
#include "tovra/board_identity.h"
#include "tovra/boot_decision.h"
#include "tovra/build_info.h"
#include "tovra/design_id.h"
#include "tovra/log.h"
#include "tovra/network/production.h"
#include "tovra/security.h"
#include "tovra/volumes.h"
#include "tovra/watchdog_kicks.h"

namespace tovra {
namespace {

// Time for the last lines to leave the console.
constexpr std::int32_t kPauseBeforeResetMs = 2000;

void initialisePlatform() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::setvbuf(stderr, nullptr, _IOLBF, 0);
    std::puts("CAL: Running startup wrapper thread");
    readBoardIdentity();
    cal::cpudriver::setCrashDumpFactory(cal::fs::makeCrashDump);
    FileSystemInit();
    std::puts(describeDesign().c_str());
    std::puts("CAL: CAL basic initializations done - calling startup function in firmwareproduct");
    if (mutexCreate(&print_mtx, "print_mtx") != OsResult::Ok) {
        std::puts("Could not create mutex");
    }
}

void runBootLoader() {
    const WatchdogKicks watchdogKicks;
    cal::cpudriver::ExitHandlerRegistered exitHandler;
    exitHandler.registerAbortFunction(cal::kernel::KernelDebugInfo::exitDump);

    print_syncro("--------------- Tovra Main with networking ---------------\r\n");
    returnCore1ToBootRom();
    print_syncro("Firmware SHA-1 number: %s\r\n", kSourceRevision);

    cc::syslog::Syslog syslog(soc::uptime, std::make_unique<cc::syslog::DummySyslogSettings>(cc::syslog::kLevelInfo));
    const auto platformLogger = syslog.getLogger("calsyslog");
    cal::setPlatformLogger(platformLogger.get());
    const auto endPlatformLog = gsl::finally([] { cal::setPlatformLogger(nullptr); });

    initialiseSecurity();
    KeyStores keyStores;
    handleProduction(syslog, keyStores.inUse());
    bootOrFallBack(keyStores, *makeRecovery(syslog, exitHandler));
}

}  // namespace
}  // namespace tovra

void startup() {
    tovra::initialisePlatform();
    try {
        tovra::runBootLoader();
    } catch (const std::exception& exception) {
        tovra::log("UNHANDLED std::exception");
        logException(exception);
        threadSleep(tovra::kPauseBeforeResetMs);
    } catch (...) {
        tovra::log("UNHANDLED non std::exception");
        threadSleep(tovra::kPauseBeforeResetMs);
    }
    cal::cpudriver::chipReset();
}
