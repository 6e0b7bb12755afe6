/*
 * Exercises the thread, mutex and semaphore wrappers at their limits: joining, priorities, threads
 * left unjoined and use from the second core. Errors surface as exceptions, except for destroying
 * an unjoined thread, which terminates the program.
 */
#include "cmb/hostinfra/mutex.h"
#include "cmb/hostinfra/semaphore.h"
#include "cmb/hostinfra/thread.h"
#include "soc/port/host/host_soc.h"
#include "tests/support/test_log.h"
#include "tests/unit/cmb/matchers.h"

namespace cmb::hostinfra {
namespace {

using test::throwsText;

class HostInfra : public testing::Test {
protected:
    test::Log log;
    std::shared_ptr<cc::syslog::ILogger> logger = log.syslog().getLogger("test");
};

TEST_F(HostInfra, JoinWaitsUntilTheFunctionIsGoneAndWorksOnce) {
    auto captured = std::make_shared<int>();
    Semaphore assigned(0, "assigned");
    Thread thread;
    thread = Thread(logger, {"worker", kPriorityLowest}, [&, captured] {
        // The worker waits until the assignment to thread is complete; otherwise its own join()
        // could run on a half-assigned object.
        assigned.wait();
        EXPECT_THAT([&] { thread.join(); }, throwsText<std::system_error>("deadlock"));
        threadSleep(50);
    });
    assigned.signal();
    thread.join();
    // A count of 1 shows that the function and its captured copy were destroyed before join()
    // returned.
    EXPECT_EQ(captured.use_count(), 1);
    EXPECT_THAT([&] { thread.join(); }, throwsText<std::system_error>("Thread::join(): Invalid argument"));
}

TEST_F(HostInfra, RefusesAPriorityOutOfRange) {
    for (const std::int16_t priority : {std::int16_t{0}, std::int16_t{12}}) {
        EXPECT_THAT(
            [&] {
                // The constructor must throw here, since a temporary thread that did start would
                // end the program when destroyed unjoined.
                Thread(logger, {"", priority}, [] {});
            },
            throwsText<std::invalid_argument>("Unsupported priority"));
    }
}

TEST_F(HostInfra, AThreadThatIsNotJoinedEndsTheProgram) {
    EXPECT_DEATH(Thread(logger, {"lost"}, [] {}),
                 "~Thread\\(name='lost'\\) std::terminate, thread was NOT joined first!");
}

TEST_F(HostInfra, KernelObjectsThrowOnTheSecondCore) {
    // Both are made while still on core 0, so that lock() and wait() fail by themselves. The
    // semaphore's count of 1 means that wait() could not block.
    Mutex mutex("mutex");
    Semaphore semaphore(1, "semaphore");
    soc::host::setCoreId(1);
    EXPECT_THAT([] { Mutex("late"); }, throwsText<std::system_error>("cmb::hostinfra::Mutex::Mutex()"));
    EXPECT_THAT([&] { mutex.lock(); }, throwsText<std::system_error>("cmb::hostinfra::Mutex::lock()"));
    EXPECT_THAT([&] { semaphore.wait(); }, throwsText<std::system_error>("cmb::hostinfra::Semaphore::wait()"));
    // The core is set back before the mutex and semaphore are destroyed and the next test begins.
    soc::host::setCoreId(0);
}

}  // namespace
}  // namespace cmb::hostinfra
