#include "cal/cpudriver/port/arm/core1_starter.h"

#include <stdexcept>
#include <utility>

#include <gsl/util>

#include "board/start.h"
#include "cal/cpudriver/heapless_error.h"
#include "cal/cpudriver/port/arm/core1.h"
#include "cal/kernel/os.h"
#include "soc/cpu.h"

namespace cal::cpudriver {
namespace {

constexpr int kPollMs = 10;
constexpr int kTimeoutMs = 60000;
// Shows in a memory dump how much of the stacks was used.
constexpr os::StackWord kUnusedStack = 0xCCCCCCCC;

// Keeps waking core 1 until `done`. False after the time-out.
template <typename Condition>
bool waitForCore1(Condition done) {
    for (int waited = 0; waited <= kTimeoutMs; waited += kPollMs) {
        soc::dataBarrier();
        soc::sendEvent();
        if (done()) {
            return true;
        }
        threadSleep(kPollMs);
    }
    return done();
}

// False if core 1 did not take the job, which is then withdrawn.
bool post(ICpuScheduler::Job_T& job) {
    ICpuScheduler::Job_T* none = nullptr;
    if (core1.busy || !core1.jobSlot.compare_exchange_strong(none, &job)) {
        throw std::runtime_error("busy");
    }
    return waitForCore1([] { return core1.jobSlot == nullptr; }) || core1.jobSlot.exchange(nullptr) == nullptr;
}

void markStacksOnce() {
    static bool marked = false;
    if (!std::exchange(marked, true)) {
        board::core1SystemStack.fill(kUnusedStack);
        core1FaultStack.fill(kUnusedStack);
    }
}

}  // namespace

// Holds core 1 in a job with its interrupts masked. What that job uses is static, for a core that outstays the guard.
class Core1Starter::CoreLockguard {
public:
    explicit CoreLockguard(Core1Starter& starter) : mCompletionsBefore(job().completions) {
        wanted = true;
        starter.run(job());
        if (!waitForCore1([] { return held.load(); })) {
            wanted = false;
            throw std::runtime_error("core1 not responding");
        }
    }

    ~CoreLockguard() {
        wanted = false;
        waitForCore1([this] { return job().completions != mCompletionsBefore; });
    }

private:
    static void hold() {
        const soc::InterruptMask masked;
        held = true;
        while (wanted) {
            soc::waitForEvent();
        }
        held = false;
    }

    static ICpuScheduler::Job_T& job() {
        static ICpuScheduler::Job_T holdJob{hold};
        return holdJob;
    }

    static inline std::atomic<bool> wanted{false};
    static inline std::atomic<bool> held{false};

    std::uint16_t mCompletionsBefore;
};

Core1Starter::Core1Starter(std::shared_ptr<cc::syslog::ILogger> logger) : mLogger(std::move(logger)) {
    if (soc::coreId() != 0) {
        throw HeaplessError<std::runtime_error>{"core 0 only"};
    }
    if (core1.running) {
        throw std::runtime_error("not stopped?");
    }
    markStacksOnce();
    core1.logger = mLogger;
    core1.stopRequest = false;
    mLogger->makeLine2() << "Starting core1";

    // The mailbox is needed for the start only. Core 1 leaves through it again when it stops.
    const auto restoreMailbox = gsl::finally([before = core1EntryMailbox] { releaseCore1To(before); });
    releaseCore1To(reinterpret_cast<std::uint32_t>(core1Start));

    static ICpuScheduler::Job_T probe{[] {}};
    probe.completions = 0;
    if (!post(probe) || !waitForCore1([] { return probe.completions != 0; })) {
        // Should it wake up after all, it goes straight back.
        core1.stopRequest = true;
        throw std::runtime_error("core1 not responding");
    }
    mLogger->makeLine2() << "core1 started";
}

Core1Starter::~Core1Starter() {
    core1.stopRequest = true;
    mLogger->makeLine2() << "stopping core1";
    if (!waitForCore1([] { return !core1.running; })) {
        mLogger->makeLine5() << "Timeout on core1 shutdown! Leaving...";
    }
    core1.jobSlot = nullptr;
}

void Core1Starter::run(ICpuScheduler::Job_T& job) {
    if (soc::coreId() != 0) {
        throw HeaplessError<std::runtime_error>{"core0 only"};
    }
    if (!post(job)) {
        throw std::runtime_error("core1 not taking job");
    }
}

void Core1Starter::changeVector(std::uint32_t id, const std::function<void(InterruptVector&)>& change) {
    if (id >= core1.vectors.size()) {
        throw std::invalid_argument("intsrc");
    }
    const CoreLockguard held(*this);
    change(core1.vectors[id]);
}

}  // namespace cal::cpudriver
