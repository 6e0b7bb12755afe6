// The fatal stop. It trusts neither the heap nor the kernel, and ends in a reset whatever goes wrong on the way.
#include <array>
#include <atomic>

#include "board/console.h"
#include "board/fatal.h"
#include "board/memory_map.h"
#include "board/stack_snapshot.h"
#include "cal/cpudriver/crash_dump.h"
#include "cal/cpudriver/exit_handler.h"
#include "cal/cpudriver/system_watchdog.h"
#include "kernel/kernel.h"
#include "soc/global_timer.h"
#include "soc/register.h"
#include "soc/watchdog.h"

namespace cal::cpudriver {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kNobody = 0xFFFF;
constexpr int kCountdownSeconds = 30;
// A minute and a half of output. An abort function that prints for ever is then left to the watchdog.
constexpr std::size_t kMaxWatchedCharacters = 1024 * 1024;

// Set by the first core to stop and never cleared, so a second entry by that core is known as an
// abort during the abort.
std::atomic<std::uint16_t> abortingCore{kNobody};
unsigned repeatedAborts = 0;

const PolledUart* exitUart = nullptr;
CrashDumpFactory crashDumpFactory = nullptr;
constinit cc::pmr::unique_ptr<ICrashDump> crashWriter;
alignas(std::max_align_t) std::array<std::byte, board::kFatalStopReserve> abortBuffer;

class PutcImpl final : public ExitInfoPrinter::IPutc {
public:
    void putc(char character) override {
        // Console first, so the character is out even if the dump then faults.
        consolePutc(*exitUart, character);
        if (crashWriter) {
            crashWriter->putc(character);
        }
        // The 1048576th character is the first that does not restart the watchdog. A nested stop
        // has its own PutcImpl and counts from zero.
        if (++mCount < kMaxWatchedCharacters) {
            soc::watchdog::restart();
        }
    }

private:
    std::size_t mCount = 0;
};

void closeCrashDump(ExitInfoPrinter& out) {
    // Taken out first: what is printed from here on goes to the console only, and an abort inside
    // close() finds no writer to close again.
    const auto writer = std::move(crashWriter);
    if (!writer) {
        // Also the outcome when no factory was set.
        out.print("Flash writer failed").newLine();
        return;
    }
    if (!writer->close()) {
        out.print("Flash writer close fail").newLine();
    }
    out.print("Flash writer error status: ").print(writer->error() != nullptr ? writer->error() : "n/a").newLine();
}

[[noreturn]] void finish(ExitInfoPrinter& out) {
    closeCrashDump(out);
    out.print("Restart in 30 seconds");
    for (int second = 0; second < kCountdownSeconds; ++second) {
        out.print(".");
        uartWaitUntilSent(*exitUart);
        soc::busyWait(1s);
        soc::watchdog::restart();
    }
    chipReset();
    // Should the reset not take effect, nothing here restarts the watchdog any more.
    for (;;) {
        soc::waitForEvent();
    }
}

[[noreturn]] void stopForTheFirstTime(ExitInfoPrinter& out) {
    out.print("****************\r\n* ABORT CALLED *\r\n****************\r\n");

    // The bytes just below _heap_end, used once abortBuffer is full. This function never returns,
    // so both resources outlive the writer made from them.
    std::pmr::monotonic_buffer_resource abortUpstreamResource(
        soc::pointerAt(soc::busAddress(_heap_end) - board::kFatalStopReserve), board::kFatalStopReserve,
        &cc::pmr::nullResource());
    std::pmr::monotonic_buffer_resource abortResource(abortBuffer.data(), abortBuffer.size(), &abortUpstreamResource);
    if (crashDumpFactory != nullptr) {
        crashWriter = crashDumpFactory(abortResource);
    }
    soc::watchdog::restart();
    runAbortHooks(out);
    finish(out);
}

[[noreturn]] void stopAgain(ExitInfoPrinter& out) {
    // The first repeat still closes the dump. The second lets go of the writer without destroying
    // it, since its destructor could write to the flash again.
    if (++repeatedAborts > 1) {
        // The dump itself is what fails.
        static_cast<void>(crashWriter.release());
    }
    out.print("** aborting during abort!!**").newLine();
    finish(out);
}

// Nothing that is thrown in here may unwind into the code that aborted.
[[noreturn]] void stop() noexcept {
    const auto core = static_cast<std::uint16_t>(soc::coreId());
    std::uint16_t holder = kNobody;
    // On failure holder receives the owner. If core 1 stops first and core 0 follows, core 0 reads
    // 1 and waits; if core 1 aborts again, it reads its own number and goes to stopAgain().
    const bool first = abortingCore.compare_exchange_strong(holder, core);
    if (!first && holder != core) {
        // Another core is stopping the board, and resets it.
        for (;;) {
            soc::waitForEvent();
        }
    }

    os::freeze();
    if (exitUart == nullptr) {
        exitUart = uartPanicInit(0);
    }
    PutcImpl output;
    ExitInfoPrinter out(output);
    if (first) {
        if (consoleIsMidLine()) {
            out.newLine();
        }
        stopForTheFirstTime(out);
    }
    stopAgain(out);
}

}  // namespace

void setCrashDumpFactory(CrashDumpFactory factory) {
    crashDumpFactory = factory;
}

}  // namespace cal::cpudriver

void local_abort() {
    // Masked first, so that no interrupt handler runs between here and the snapshot.
    soc::maskInterrupts();
    board::takeStackSnapshot();
    cal::cpudriver::stop();
}
