// Natively the fatal stop runs the abort functions onto standard error, and ends the process.
#include <cstdio>
#include <cstdlib>

#include "board/fatal.h"
#include "cal/cpudriver/crash_dump.h"
#include "cal/cpudriver/exit_handler.h"

namespace cal::cpudriver {

void setCrashDumpFactory(CrashDumpFactory /*factory*/) {}

}  // namespace cal::cpudriver

void local_abort() {
    struct StandardError final : cal::cpudriver::ExitInfoPrinter::IPutc {
        void putc(char character) override { std::fputc(character, stderr); }
    } output;
    cal::cpudriver::ExitInfoPrinter printer(output);
    printer.print("* ABORT CALLED *").newLine();
    cal::cpudriver::runAbortHooks(printer);
    std::abort();
}
