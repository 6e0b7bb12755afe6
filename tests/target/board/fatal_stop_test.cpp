// Ends in the fatal stop, by the function that CAUSE names, with the watchdog running and nobody to kick it.
#include <array>
#include <cstdio>
#include <stdexcept>

#include "cal/cpudriver/crash_dump.h"
#include "cal/cpudriver/exit_handler.h"
#include "cal/cpudriver/kernel_debug_info.h"
#include "cal/cpudriver/system_watchdog.h"
#include "cal/kernel/mutex.h"
#include "cal/timer/timer.h"
#include "soc/global_timer.h"
#include "tests/support/thread.h"
#include "tests/target/support/target_test.h"

using namespace std::chrono_literals;
using cal::cpudriver::ExitHandler;

void causeDataAbort(ExitHandler& handler) {
    handler.registerAbortFunction([](auto& out) {
        for (int second = 0; second < 15; ++second) {
            soc::busyWait(1s);
            out.print("slow");
        }
        out.newLine();
    });
    asm volatile("ldr r4, =0x600DF00D\n push {r4}\n mov r0, #0x10000000\n ldr r0, [r0]" ::: "r0", "r4");
}

// More than the line carries in the watchdog's time-out: only the printer's own kicks keep the board from a reset.
void causeLongOutput(ExitHandler& handler) {
    handler.registerAbortFunction([](auto& out) {
        constexpr int kLines = 1500;
        for (int line = 0; line < kLines; ++line) {
            std::array<char, 91> letters{};
            for (std::size_t i = 0; i + 1 < letters.size(); ++i) {
                letters[i] = static_cast<char>('a' + (static_cast<std::size_t>(line) + i) % 26);
            }
            out.print("long ").print(line).print(" ").print(letters.data()).newLine();
        }
    });
    std::abort();
}

void causeAbortInAbort(ExitHandler& handler) {
    handler.registerAbortFunction([](auto&) { throw 1; });
    std::abort();
}

// A dump that fails at its first '#' and at every character after it.
class FailingDump final : public cal::cpudriver::ICrashDump {
public:
    void putc(char character) override {
        mFailed = mFailed || character == '#';
        if (mFailed) {
            std::abort();
        }
    }
    [[nodiscard]] bool close() override { return true; }
    [[nodiscard]] const char* error() const override { return nullptr; }

private:
    bool mFailed = false;
};

void causeFailingDump(ExitHandler& handler) {
    cal::cpudriver::setCrashDumpFactory(
        [](cc::pmr::memory_resource& memory) -> cc::pmr::unique_ptr<cal::cpudriver::ICrashDump> {
            return cc::pmr::make_unique<FailingDump>(memory);
        });
    handler.registerAbortFunction([](auto& out) { out.print("#"); });
    std::abort();
}

void causeHeapInInterrupt(ExitHandler& /*handler*/) {
    std::string text;
    const auto timer = cal::Timer::create("watchdogTimer", [&text](cal::ITimer*) { text.resize(100); });
    timer->setPeriod(1ms);
    timer->start();
    threadSleep(kWaitForever);
}

void causeStackOverflow(ExitHandler& /*handler*/) {
    const auto useAllOfTheStack = [] {
        const auto stack = threadTask(getCurrentThreadHandle()).options.stack;
        std::fill_n(stack.begin(), 20, 0);
        threadSleep(1);
    };
    test::Thread(useAllOfTheStack, 5, "greedy").join();
}

void causeUncaughtException(ExitHandler& /*handler*/) {
    test::Thread([] { throw std::runtime_error("nobody catches this"); }).join();
}

// A task's line that has not ended when the board stops.
void causeMidLine(ExitHandler& /*handler*/) {
    std::printf("a line that the stop cuts short");
    std::fflush(stdout);
    std::abort();
}

TARGET_TEST(EndsInTheFatalStop) {
    cal::cpudriver::SystemWatchdog watchdog;
    watchdog.start(10s);
    cal::cpudriver::ExitHandlerRegistered handler;
    handler.registerAbortFunction(cal::kernel::KernelDebugInfo::exitDump);

    cal::Mutex mutex("contested");
    mutex.lock();
    const test::Thread waiter([&mutex] { mutex.lock(); }, 1, "waiter");
    CAUSE(handler);
}
