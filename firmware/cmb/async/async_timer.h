// Timers whose function runs on the reactor thread. Delays are rounded down to the OS timer's 10 ms, but not to 0.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace cmb::mim {
class IMim;
}

namespace cmb::async {

// Any thread may use it, and its own function may stop, restart or destroy it.
class IAsyncTimer {
public:
    virtual ~IAsyncTimer() = default;

    // Both stop the timer first. A delay of 0 only goes through the queue. They throw std::invalid_argument for more
    // than a day or a period of 0, and std::runtime_error if the OS timer fails.
    virtual void start(std::chrono::milliseconds delay) = 0;
    // A period counts from the moment when the reactor handles the expiry before it.
    virtual void start(std::chrono::milliseconds delay, std::chrono::milliseconds period) = 0;

    [[nodiscard]] virtual bool isRunning() const = 0;

    // The function does not run again until the next `start`. A run that the reactor has begun is not waited for,
    // since its function may be waiting for the caller; destroying the timer waits for it.
    virtual void stop() = 0;
};

class IAsyncTimerProvider {
public:
    virtual ~IAsyncTimerProvider() = default;

    // The timer is stopped.
    [[nodiscard]] virtual std::unique_ptr<IAsyncTimer> create(const std::string& name,
                                                              std::function<void()> function) = 0;
};

class AsyncTimerProvider final : public IAsyncTimerProvider {
public:
    explicit AsyncTimerProvider(mim::IMim& mim) : mMim(mim) {}

    [[nodiscard]] std::unique_ptr<IAsyncTimer> create(const std::string& name, std::function<void()> function) override;

private:
    mim::IMim& mMim;
};

}  // namespace cmb::async
