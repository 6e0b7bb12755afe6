/*
 * Checks the OS layer's mutexes, semaphores, sleeps, thread list and task-local records with tasks
 * of the host port. The fixture gives each of its tests a fresh mutex and semaphore; the tests
 * start threads that block on them, call settle until they do, and then signal, delete or kill.
 * Destroying a test::Thread waits for its end, so clearing a list or leaving a scope comes before
 * results are read or the fixture's objects go away.
 */
#include "cal/kernel/os.h"

#include <gmock/gmock.h>

#include <list>

#include "cal/kernel/kernel_object.h"
#include "cal/kernel/task_locals.h"
#include "kernel/kernel.h"
#include "soc/port/host/host_soc.h"
#include "tests/support/thread.h"

namespace {

using testing::ElementsAre;

// Time stands still until every other task has blocked.
void settle() {
    threadSleep(1);
}

class Os : public testing::Test {
protected:
    Os() {
        EXPECT_EQ(mutexCreate(&mutex, "mutex"), OsResult::Ok);
        EXPECT_EQ(semaphoreCreate(&semaphore, 0, "semaphore"), OsResult::Ok);
    }

    ~Os() override {
        mutexDelete(mutex);
        semaphoreDelete(semaphore);
    }

    // Must ask from another task, because the owner's own attempt succeeds as a nested lock.
    OsResult tryLockFromAnotherTask() {
        OsResult result{};
        test::Thread([&] { result = mutexTryLock(mutex); }).join();
        return result;
    }

    MutexHandle mutex = nullptr;
    SemaphoreHandle semaphore = nullptr;
};

TEST_F(Os, MutexIsFreeOnlyAfterAsManyUnlocksAsLocks) {
    ASSERT_EQ(mutexLock(mutex), OsResult::Ok);
    ASSERT_EQ(mutexTryLock(mutex), OsResult::Ok);
    EXPECT_EQ(mutexUnlock(mutex), OsResult::Ok);
    // Two locks and one unlock leave the mutex held. The third unlock below is refused, as this
    // task no longer owns it.
    EXPECT_EQ(tryLockFromAnotherTask(), OsResult::Timeout);
    EXPECT_EQ(mutexUnlock(mutex), OsResult::Ok);
    EXPECT_EQ(mutexUnlock(mutex), OsResult::Refused);
    EXPECT_EQ(tryLockFromAnotherTask(), OsResult::Ok);
}

TEST_F(Os, MutexExcludesTasksThatReallyRunAtOnce) {
    int count = 0;
    std::list<test::Thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            // A failed lock ends the loop, so it shows as a total below 4 * 2000 = 8000, just like
            // an increment lost between two tasks.
            for (int round = 0; round < 2000 && mutexLock(mutex) == OsResult::Ok; ++round) {
                ++count;
                mutexUnlock(mutex);
            }
        });
    }
    threads.clear();
    EXPECT_EQ(count, 8000);
}

TEST_F(Os, SemaphoreTimesOutOnTheTickAndServesTheMostUrgentWaiterFirst) {
    const auto before = os::tickCount();
    EXPECT_EQ(semaphoreWait(semaphore, 5), OsResult::Timeout);
    EXPECT_EQ(os::tickCount() - before, 5U);

    std::vector<unsigned> served;
    std::list<test::Thread> threads;
    // The threads start in the order 9, 4, 7 but are served 4, 7, 9: a lower number is more
    // urgent.
    for (const unsigned priority : {9, 4, 7}) {
        threads.emplace_back(
            [&, priority] {
                EXPECT_EQ(semaphoreWait(semaphore, kWaitForever), OsResult::Ok);
                served.push_back(priority);
            },
            priority);
    }
    for (std::size_t i = 0; i < threads.size(); ++i) {
        // The first pass lets all three threads block, so that priority decides and not arrival.
        // Later passes let the woken thread append to served before the next one is released,
        // which is why the vector needs no lock.
        settle();
        semaphoreSignal(semaphore);
    }
    threads.clear();
    EXPECT_THAT(served, ElementsAre(4, 7, 9));
}

TEST_F(Os, DeletingAnObjectSendsItsWaitersAway) {
    ASSERT_EQ(mutexLock(mutex), OsResult::Ok);
    // The handle is copied because the member becomes null below. This task holds the mutex, so
    // the locker has to wait until the deletion.
    test::Thread locker([handle = mutex] { EXPECT_EQ(mutexLock(handle), OsResult::Refused); });
    test::Thread waiter([handle = semaphore] { EXPECT_EQ(semaphoreWait(handle, 1000), OsResult::Refused); });
    settle();
    // Leaving null in the member keeps the fixture's destructor from deleting the same object
    // twice.
    EXPECT_EQ(mutexDelete(std::exchange(mutex, nullptr)), OsResult::Ok);
    EXPECT_EQ(semaphoreDelete(std::exchange(semaphore, nullptr)), OsResult::Ok);
}

TEST_F(Os, SleepWithoutATimeEndsOnlyByASignal) {
    for (const int forever : {0, -1}) {
        test::Thread sleeper([forever] { EXPECT_EQ(threadSleep(forever), OsResult::Ok); });
        EXPECT_EQ(threadSleep(100'000), OsResult::Timeout);
        // Deletion without force gives up with Timeout on a thread that does not end, and leaves
        // it alive. The signal to the thread's own semaphore then ends its sleep with Ok, where a
        // sleep that runs out returns Timeout.
        EXPECT_EQ(threadDelete(sleeper.handle(), false), OsResult::Timeout);
        semaphoreSignal(threadSemaphore(sleeper.handle()));
    }
}

TEST_F(Os, ForcedDeletionHandsOnTheThreadsMutexes) {
    test::Thread holder([&] {
        EXPECT_EQ(mutexLock(mutex), OsResult::Ok);
        threadSleep(0);
        ADD_FAILURE() << "a deleted thread ran on";
    });
    settle();
    // Blocks until the holder is killed. The heir is destroyed first and waits for its thread, so
    // a mutex that was not handed on would hang the test here.
    test::Thread heir([&] { EXPECT_EQ(mutexLock(mutex), OsResult::Ok); });
    settle();
    holder.kill();
}

TEST_F(Os, RefusesBadArgumentsAndCallsFromCoreOne) {
    // Starts as a valid handle, to show that a failed creation does not write to it.
    SemaphoreHandle untouched = semaphore;
    ThreadHandle thread = nullptr;
    EXPECT_EQ(semaphoreCreate(&untouched, -1, "x"), OsResult::BadArgument);
    EXPECT_EQ(untouched, semaphore);
    EXPECT_EQ(mutexLock(nullptr), OsResult::BadArgument);
    EXPECT_EQ(threadCreateExt(
                  &thread, [](void*) {}, nullptr, "x", 12, 4096),
              OsResult::BadArgument);

    soc::host::setCoreId(1);
    EXPECT_THAT((std::vector{mutexLock(mutex), mutexTryLock(mutex), mutexUnlock(mutex), mutexDelete(mutex),
                             semaphoreWait(semaphore, 1), semaphoreSignal(semaphore), semaphoreDelete(semaphore),
                             semaphoreCreate(&untouched, 0, "x"), threadSleep(1)}),
                testing::Each(OsResult::Refused));
    // Has to be set back before the fixture is destroyed, or its two deletions would be refused as
    // well.
    soc::host::setCoreId(0);
}

TEST(ThreadList, NamesItsThreadsAndKeepsTheKernelsOwn) {
    cal::IThreadList& list = cal::Kernel::instance().threads();
    const auto nothing = [] {};
    test::Thread first(nothing, 5, "");
    test::Thread second(nothing, 5, "");
    test::Thread third(nothing, 5, std::string(40, 'n').c_str());
    first.join();

    std::vector<std::string> names;
    const auto threads = list.getThreadList();
    for (const cal::ThreadInfo& thread : *threads) {
        names.push_back(thread.name);
    }
    // The joined first thread is gone and the second keeps its number 2. Threads not yet joined
    // stay listed even if their empty bodies are over, and the name of 40 letters is cut to 32.
    EXPECT_THAT(names, ElementsAre("Main Task", "uC/OS-III Timer Task", "uC/OS-III Stat Task", "uC/OS-III Tick Task",
                                   "uC/OS-III Idle Task", "Unnamed_Thread2", std::string(32, 'n')));
    EXPECT_EQ(list.findThread("Unnamed_Thread2").handle, second.handle());
    EXPECT_EQ(&threadTask(list.at(0).handle), os::currentTask());
    // Valid indexes end at size - 1, so the size itself, 7 here, throws.
    EXPECT_THROW(list.at(names.size()), std::logic_error);
}

TEST(TaskLocals, EveryTaskStartsWithFreshRecordsAndGivesThemBack) {
    // Each task is joined before the next starts, so records that were not given back would pile
    // up 1100 times.
    for (int generation = 0; generation < 1100; ++generation) {
        test::Thread([] {
            void* record = nullptr;
            ASSERT_EQ(os::getLocalValue(nullptr, cal::fsWorkingDirectorySlot(), record), os::Error::None);
            ASSERT_NE(record, nullptr);
            // Leaves 7 behind on purpose: if the record were reused without being cleared, the
            // next task would find 7 instead of 0.
            EXPECT_EQ(std::exchange(static_cast<cal::FsWorkingDirectory*>(record)->volume, 7), 0U);
        }).join();
    }
    void* record = nullptr;
    EXPECT_EQ(os::getLocalValue(nullptr, 3, record), os::Error::InvalidSlot);
}

}  // namespace
