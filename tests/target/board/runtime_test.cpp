// The C and C++ runtime under preemption. An interrupt every few microseconds makes another task take the core, so
// that tasks are cut off in the middle of any operation.
#include <bits/gthr.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ext/concurrence.h>
#include <list>
#include <memory>
#include <vector>

#include "cal/timer/timer.h"
#include "cc/text.h"
#include "kernel/scheduler.h"
#include "soc/global_timer.h"
#include "tests/support/test_log.h"
#include "tests/support/thread.h"
#include "tests/target/support/target_test.h"

namespace {

using namespace std::chrono_literals;

constexpr int kTasks = 4;
constexpr int kRounds = 400;

// Starts kTasks threads of equal priority, each calling body with its number from 1 to kTasks,
// while a timer interrupt every 7 us ends the running task's time slice. The inner block is left
// only when the destructors have joined the threads, so what body refers to need not outlive this
// call.
void runPreempted(const std::function<void(int task)>& body) {
    unsigned switches = 0;
    const auto timer = cal::Timer::create("watchdogTimer", [&switches](cal::ITimer*) {
        const soc::InterruptMask masked;
        os::currentTask()->sliceLeft = 1;
        os::scheduler::chargeTimeSlice(*os::currentTask());
        ++switches;
    });
    timer->setPeriod(7us);
    timer->start();
    {
        std::list<test::Thread> threads;
        for (int task = 1; task <= kTasks; ++task) {
            threads.emplace_back([&body, task] { body(task); });
        }
    }
    // The body has to keep the tasks busy for long enough: more than 100 interrupts at 7 us take
    // over 0.7 ms.
    CHECK(switches > 100);
}

struct Failure {
    int task;
    std::string text;
};

// Holds a caught exception across a likely task switch before rethrowing it. If tasks shared the
// runtime's list of caught exceptions, the outer handler could get another task's failure.
void throwAndCatch(int task) {
    try {
        try {
            throw Failure{task, std::string(40, 'x')};
        } catch (...) {
            soc::busyWait(3us);
            CHECK_EQ(std::uncaught_exceptions(), 0);
            throw;
        }
    } catch (const Failure& failure) {
        CHECK_EQ(failure.task, task);
    }
}

// The volatile step keeps the sum from being computed in advance, so that it is at work in
// floating point registers when tasks switch. Task 1 adds 1.25 400 times, which makes 500 and
// prints as 5.0e+102 after the scaling.
void computeWithReals(int task) {
    volatile double step = task + 0.25;
    double sum = 0;
    for (int i = 0; i < 400; ++i) {
        sum += step;
    }
    constexpr std::array kExpected{"5.0e+102", "9.0e+102", "1.3e+103", "1.7e+103"};
    CHECK_EQ(cc::format("%.1e", sum * 1e100), kExpected[task - 1]);
}

void keepErrno(int task) {
    errno = task;
    soc::busyWait(3us);
    CHECK_EQ(errno, task);
}

// Block sizes range from 1 to 300 elements and wrap: round 43 gives 1 + 301 % 300 = 2. Memory
// handed out twice could show as -1 or as another task's number.
void allocate(int task, int round) {
    const std::vector<int> block(1 + round * 7 % 300, task);
    const std::vector<int> other(50, -1);
    CHECK(block.front() == task && block.back() == task);
}

}  // namespace

TARGET_TEST(TasksShareNothingOfTheRuntimeAndTheHeapBalances) {
    // What the first thread and the first line of output allocate stays.
    runPreempted([](int) { soc::busyWait(1ms); });
    const std::size_t heapBefore = test::heapInUse();
    {
        const auto shared = std::make_shared<int>();
        // Enough owners that a lost count shows as a number and not as a crash.
        const std::vector<std::shared_ptr<int>> owners(10'000, shared);
        runPreempted([&shared](int task) {
            for (int round = 0; round < kRounds; ++round) {
                throwAndCatch(task);
                computeWithReals(task);
                keepErrno(task);
                allocate(task, round);
                const std::vector<std::shared_ptr<int>> copies(50, shared);
            }
        });
        CHECK_EQ(shared.use_count(), 10'001);
    }
    CHECK_EQ(test::heapInUse(), heapBefore);
}

// Each initialiser waits 3 ms, some 400 interrupts long, so the other tasks arrive while it is
// under way. They must block until it ends: one that went on early would read 0 instead of 1.
TARGET_TEST(RacingTasksInitialiseOnlyOnce) {
    static std::atomic<int> constructed{0};
    static std::atomic<int> called{0};
    static __gthread_once_t once = __GTHREAD_ONCE_INIT;
    runPreempted([](int) {
        static const int local = [] {
            soc::busyWait(3ms);
            return ++constructed;
        }();
        CHECK_EQ(local, 1);
        __gthread_once(&once, [] {
            soc::busyWait(3ms);
            ++called;
        });
        CHECK_EQ(called.load(), 1);
    });
    CHECK_EQ(constructed.load(), 1);
}

TARGET_TEST(TheLibrarysKeysAndMutexesAreTheKernels) {
    __gthread_key_t key = 0;
    CHECK_EQ(__gthread_key_create(&key, nullptr), 0);
    __gnu_cxx::__mutex mutex;
    volatile int count = 0;
    runPreempted([&](int task) {
        // The parameter lies on the task's own stack, so a slot shared between tasks would yield a
        // foreign address.
        __gthread_setspecific(key, &task);
        for (int round = 0; round < kRounds; ++round) {
            const __gnu_cxx::__scoped_lock outer(mutex);
            // The owner locks again, which would block it forever if the mutex were not recursive.
            const __gnu_cxx::__scoped_lock nested(mutex);
            count = count + 1;
        }
        CHECK(__gthread_getspecific(key) == &task);
    });
    CHECK_EQ(count, kTasks * kRounds);
    CHECK_EQ(__gthread_key_delete(10), EINVAL);
}

TARGET_TEST(TasksPrintWholeLines) {
    runPreempted([](int task) {
        for (int line = 0; line < 20; ++line) {
            std::printf("line %d of task %d\n", line, task);
        }
    });
}

TARGET_TEST(AnExhaustedHeapCanStillThrow) {
    std::list<std::vector<char>> hoard;
    int refusals = 0;
    // Halving from 1 MiB down to 1 byte gives 21 sizes, and each is requested until it is refused,
    // so hardly a gap is left when the thread is created.
    for (std::size_t size = 1 << 20; size > 0; size /= 2) {
        try {
            for (;;) {
                hoard.emplace_back().reserve(size);
            }
        } catch (const std::bad_alloc&) {
            ++refusals;
        }
    }
    ThreadHandle thread = nullptr;
    const OsResult created = threadCreateExt(
        &thread, [](void*) {}, nullptr, "late", 5, 4096);
    hoard.clear();
    CHECK_EQ(refusals, 21);
    CHECK(created == OsResult::NoMemory && thread == nullptr);
}

TARGET_TEST(AFloodOfLogLinesIsCountedAndAllocatesNothing) {
    test::Log log;
    const auto logger = log.syslog().getLogger(std::string(70, 'n'));
    const std::string longText(300, 't');
    const auto flood = [&] {
        for (int line = 0; line < 250; ++line) {
            logger->makeLine2() << line << ' ' << longText;
        }
    };
    // In an interrupt handler, any call of the heap would be a fatal stop.
    std::atomic<bool> flooded{false};
    const auto timer = cal::Timer::create("watchdogTimer", [&](cal::ITimer* self) {
        // Without the stop, the next period could flood the log again and raise the lost count.
        self->stop();
        flood();
        flooded = true;
    });
    timer->setPeriod(1ms);
    timer->start();
    while (!flooded) {
        threadSleep(1);
    }
    // The first 200 lines are kept, numbered 0 to 199, and the other 50 are only counted. The last
    // one kept had 4 + 300 characters and was cut to 132.
    CHECK_EQ(log.syslog().getReader()->takeLostLineCount(), 50);
    const auto lines = log.takeLines();
    CHECK_EQ(lines.size(), 200U);
    CHECK_EQ(lines.back(), "199 " + std::string(128, 't'));
}
