#include "cmb/async/async_timer.h"

#include <atomic>
#include <stdexcept>

#include "cal/timer/timer.h"
#include "cmb/mim/mim_interface.h"

namespace cmb::async {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

constexpr milliseconds kLongestDelay = 24h;
constexpr milliseconds kOneShot = 0ms;

// The OS timer's callback only wakes the reactor, which then decides for itself whether the timer is due. So a wake-up
// that is left over from before a stop or a restart does no harm, and restarting needs no memory.
class AsyncTimer final : public IAsyncTimer {
public:
    AsyncTimer(mim::IMim& mim, const std::string& name, std::function<void()> function)
        : mTimerMutex(std::make_shared<hostinfra::Mutex>(name + ":AsyncTimer:Timermutex")),
          // The mutex and the function belong to the subscriber, which outlives a call that destroys the timer.
          mInvoker(mim.createInvoker(name + ":AsyncTimer",
                                     [this, mutex = mTimerMutex, function = std::move(function)] {
                                         if (takeExpiryUnder(*mutex)) {
                                             function();
                                         }
                                     })),
          mTimer(cal::Timer::create("osTimer0",
                                    [this](cal::ITimer* timer) {
                                        timer->ack();
                                        mInvoker->wake();
                                    })),
          mMim(mim) {
        mTimer->setMode(cal::ITimer::kOneShot);
    }

    ~AsyncTimer() override {
        stop();
        mTimer.reset();
        if (mMim.isCurrentThreadMimThread()) {
            mInvoker->deleteSubscriber();
        }
    }

    void start(milliseconds delay) override {
        const std::lock_guard lock(*mTimerMutex);
        stop();
        checkLength(delay);
        schedule(delay, kOneShot);
    }

    void start(milliseconds delay, milliseconds period) override {
        const std::lock_guard lock(*mTimerMutex);
        stop();
        checkLength(delay);
        checkLength(period);
        if (period == 0ms) {
            throw std::invalid_argument("timer period zero");
        }
        schedule(delay, period);
    }

    [[nodiscard]] bool isRunning() const override { return mRunning; }

    void stop() override {
        const std::lock_guard lock(*mTimerMutex);
        if (mRunning.exchange(false)) {
            mTimer->stop();
        }
    }

private:
    static void checkLength(milliseconds time) {
        if (time > kLongestDelay) {
            throw std::invalid_argument("timer delay too big");
        }
    }

    void schedule(milliseconds delay, milliseconds period) {
        mPeriod = period;
        if (delay <= 0ms) {
            mInvoker->wake();
        } else if (!mTimer->setPeriod(delay)) {
            throw std::runtime_error("timer intervalset fail");
        } else if (!mTimer->start()) {
            throw std::runtime_error("timer start fail");
        }
        mRunning = true;
    }

    // The function runs without the mutex: it may wait for a task that is starting or stopping the timer just now.
    bool takeExpiryUnder(hostinfra::Mutex& mutex) {
        const std::lock_guard lock(mutex);
        return takeExpiry();
    }

    // Whether the timer is due. A periodic one is armed again here, so that its function cannot delay it.
    bool takeExpiry() {
        if (!mRunning || mTimer->isRunning()) {
            return false;
        }
        if (mPeriod == kOneShot) {
            mRunning = false;
            return true;
        }
        try {
            schedule(mPeriod, mPeriod);
        } catch (const std::runtime_error&) {
            mRunning = false;
        }
        return true;
    }

    // Held for every change of state, and while an expiry is taken, but not while the function runs.
    std::shared_ptr<hostinfra::Mutex> mTimerMutex;
    milliseconds mPeriod = kOneShot;
    std::atomic<bool> mRunning{false};
    std::unique_ptr<mim::IInvoker> mInvoker;
    std::unique_ptr<cal::ITimer> mTimer;
    mim::IMim& mMim;
};

}  // namespace

std::unique_ptr<IAsyncTimer> AsyncTimerProvider::create(const std::string& name, std::function<void()> function) {
    return std::make_unique<AsyncTimer>(mMim, name, std::move(function));
}

}  // namespace cmb::async
