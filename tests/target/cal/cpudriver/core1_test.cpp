/*
 * Hands jobs to both cores, through the whole driver or through Core1Starter alone, and checks
 * what happens when a job throws or does not end, or when core 1 never answers. An exception
 * inside a job reaches the tests as a log line, which Logged looks for, while a call that is
 * refused at once throws to its caller, where errorOf turns the exception into its text. Jobs run
 * apart from the test, so it sleeps after handing one over and before it looks at the outcome.
 */
#include <algorithm>

#include "board/start.h"
#include "cal/cpudriver/cpu_driver.h"
#include "cal/cpudriver/heapless_error.h"
#include "cal/cpudriver/port/arm/core1.h"
#include "cal/cpudriver/port/arm/core1_starter.h"
#include "cal/kernel/os.h"
#include "soc/cpu.h"
#include "tests/support/test_log.h"
#include "tests/target/support/target_test.h"

namespace {

using namespace cal::cpudriver;
using Job = ICpuScheduler::Job_T;

struct Logged {
    // Empties the log, so each call sees only the lines written since the previous one.
    bool said(const std::string& text) {
        const auto lines = log.takeLines();
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }

    test::Log log;
    std::shared_ptr<cc::syslog::ILogger> logger = log.syslog().getLogger("CpuDrv");
};

// Logged is a base so that the log and the logger exist before the driver that uses them and
// outlive it.
struct Cores : Logged {
    explicit Cores(std::uint16_t count) : driver(logger, exitHandler, count, 4) {}

    // The job lives only as long as this call; the sleep gives it time to run and its log line
    // time to arrive.
    void runOn(std::uint16_t core, std::function<void()> function) {
        Job job{std::move(function)};
        scheduler.invoke(core, job);
        threadSleep(10);
    }

    ExitHandler exitHandler;
    CpuDriver driver;
    InterruptController& controller = driver.interruptController();
    ICpuScheduler& scheduler = driver.scheduler();
};

// Only Error and types derived from it are caught; other exceptions pass on to the caller.
template <typename Error>
std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& error) {
        return error.what();
    }
    return "none";
}

}  // namespace

TARGET_TEST(OneCoreRunsItsOwnJobsOnly) {
    Cores cores(1);
    cores.runOn(0, [] { throw std::runtime_error("boom"); });
    CHECK(cores.said("exception in CpuScheduler job: boom"));
    CHECK_EQ(errorOf<std::out_of_range>([&] { cores.runOn(1, [] {}); }), "coreId not present");

    cores.scheduler.stop();
    CHECK_EQ(errorOf<std::runtime_error>([&] { cores.runOn(0, [] {}); }), "stopped");
    for (int i = 0; i < 16; ++i) {
        static_cast<void>(cores.controller.allocSwi());
    }
    // The loop has taken 16 software interrupts, which are all there are, so the next request must
    // fail.
    CHECK_EQ(errorOf<std::bad_alloc>([&] { static_cast<void>(cores.controller.allocSwi()); }), "std::bad_alloc");
}

TARGET_TEST(JobsRunOnCore1AndComeBackToCore0) {
    Cores cores(2);
    CHECK_EQ(cores.scheduler.getCoreCount(), 2);
    std::array<unsigned, 2> ranOn{9, 9};
    // Core 1's job hands this one over and returns, so it has to live outside that job.
    Job back{[&] { ranOn[1] = soc::coreId(); }};
    cores.runOn(1, [&] {
        ranOn[0] = cores.scheduler.getCoreId();
        cores.scheduler.invoke(0, back);
    });
    CHECK_EQ(ranOn, std::array{1U, 0U});
}

TARGET_TEST(AJobThatThrowsOnCore1IsLogged) {
    Cores cores(2);
    cores.runOn(1, [&] { cores.controller.setPriority(40, 1); });
    CHECK(cores.said("exception in CpuScheduler job: api call from wrong core"));
    cores.runOn(1, [] { throw 7; });
    CHECK(cores.said("exception in CpuScheduler job (unknown)"));
    CHECK_EQ(errorOf<std::invalid_argument>([&] { cores.controller.clearVector(2, 1); }),
             "Nonexistent coreid requested");
    CHECK_EQ(errorOf<std::invalid_argument>([&] { cores.controller.clearVector(1, 94); }), "intsrc");
}

TARGET_TEST(Core1MayNotChangeTheInterruptController) {
    Cores cores(2);
    InterruptController& controller = cores.controller;
    // Made here, since core 1 may not use the heap.
    const std::vector<std::uint16_t> core0{0};
    const std::function<void()> changes[] = {
        [&] { controller.setPriority(40, 1); },
        [&] { controller.setTarget(40, core0); },
        [&] { controller.setVector(0, 40, nullptr, nullptr); },
        [&] { controller.clearVector(1, 40); },
        [&] { controller.setManualAck(40, true); },
    };
    for (const auto& change : changes) {
        cores.runOn(1, change);
        // The check empties the log, so every change has to bring a refusal of its own.
        CHECK(cores.said("exception in CpuScheduler job: api call from wrong core"));
    }
    CHECK_EQ(errorOf<std::invalid_argument>([&] { controller.setManualAck(94, true); }), "intsrc");
}

TARGET_TEST(AnInterruptLeavesTheRegistersOfCore1sJobAlone) {
    Cores cores(2);
    std::atomic<bool> enough = false;
    std::atomic<bool> sound = false;
    Job counting{[&] {
        double sum = 0;
        std::uint32_t count = 0;
        for (; !enough; ++count) {
            sum += 1.0;
            soc::waitForEvent();
        }
        sound = count > 1 && sum == count;
    }};
    // Goes into the slot directly, so that it runs in core 1's main loop and the jobs from runOn
    // interrupt it.
    core1.jobSlot = &counting;
    for (int i = 0; i < 10; ++i) {
        soc::sendEvent();
        // Fills registers that a called function may overwrite, so the interrupt's entry has to
        // save them for the job it cuts into.
        cores.runOn(1, [] { asm volatile(".irp n, 0,1,2,3,4,5,6,7,16,17,18,19\n vmov.f64 d\\n, #3.0\n .endr"); });
    }
    enough = true;
    soc::sendEvent();
    threadSleep(10);
    CHECK(sound);
}

TARGET_TEST(AStoppedSchedulerIgnoresItsInterrupts) {
    Cores cores(2);
    cores.scheduler.stop();
    cores.log.takeLines();
    // Those for core 1's jobs and for the abort.
    cores.controller.triggerSwi(1);
    cores.controller.triggerSwi(2);
    threadSleep(10);
    CHECK(cores.log.takeLines().empty());
}

TARGET_TEST(TheMainLoopOfCore1SurvivesAJobThatThrows) {
    Logged logged;
    Core1Starter starter(logged.logger);
    CHECK_EQ(errorOf<std::runtime_error>([&] { Core1Starter{logged.logger}; }), "not stopped?");
    Job job{[] { throw HeaplessError<std::logic_error>{"boom"}; }};
    // The second round shows that core 1's loop went on after the first exception.
    for (int i = 0; i < 2; ++i) {
        starter.run(job);
        threadSleep(10);
        CHECK(logged.said("Unhandled Exception running core1: boom"));
    }
    CHECK_EQ(job.completions.load(), 2);
}

TARGET_TEST(ACore1ThatDoesNotStopIsLeftAndCanStartAgain) {
    Logged logged;
    std::atomic<bool> released = false;
    Job endless{[&] {
        while (!released) {
            soc::waitForEvent();
        }
    }};
    const auto start = soc::uptime();
    {
        // Its destructor, at the end of this block, waits 60 s for core 1 to stop and then gives
        // up.
        Core1Starter starter(logged.logger);
        starter.run(endless);
    }
    CHECK_EQ(std::chrono::duration_cast<std::chrono::seconds>(soc::uptime() - start).count(), 60);
    CHECK(logged.said("Timeout on core1 shutdown! Leaving..."));

    released = true;
    // The job may be asleep in waitForEvent, so it is woken again and again until core 1 has
    // stopped running or 100 tries have passed.
    for (int waited = 0; core1.running && waited < 100; ++waited) {
        soc::sendEvent();
        threadSleep(1);
    }
    CHECK_EQ(endless.completions.load(), 1);
    Cores cores(2);
    CHECK_EQ(cores.scheduler.getCoreCount(), 2);
}

// Last, as the core stays dead.
TARGET_TEST(ADeadCoreLeavesOneThatWorks) {
    const std::uint32_t parked = core1EntryMailbox;
    void (*const die)() = [] {
        for (;;) {
            soc::waitForEvent();
        }
    };
    // From here on core 1 loops forever, so the driver made below gets no answer and falls back to
    // one core after 60 s.
    releaseCore1To(reinterpret_cast<std::uint32_t>(die));
    threadSleep(10);
    releaseCore1To(parked);

    const auto start = soc::uptime();
    Cores cores(2);
    CHECK_EQ(std::chrono::duration_cast<std::chrono::seconds>(soc::uptime() - start).count(), 60);
    CHECK(cores.said("ERROR STARTING CORE1 : core1 not responding REVERTING TO SINGLECORE"));
    CHECK_EQ(cores.scheduler.getCoreCount(), 1);
    CHECK(core1EntryMailbox == parked);
    // A failed start must not leave a job behind in the slot.
    CHECK(core1.jobSlot == nullptr);
}
