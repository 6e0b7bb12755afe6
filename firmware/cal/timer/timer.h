// Timers by name. One task configures and starts a timer; an operation that answers false has changed nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace cal {

class ITimer {
public:
    // Modes of a kernel timer: any other value than kOneShot is periodic.
    static constexpr std::uint8_t kPeriodic = 0;
    static constexpr std::uint8_t kOneShot = 2;
    // Modes of the watchdog timer, which is always periodic.
    static constexpr std::uint8_t kAutomaticAck = 0;
    static constexpr std::uint8_t kManualAck = 1;

    // Waits for a callback that is in progress on another task.
    virtual ~ITimer() = default;

    virtual bool start() = 0;
    virtual bool stop() = 0;
    // Takes effect at the next start. Kernel timers count whole 10 ms, and at least one.
    virtual bool setPeriod(std::chrono::nanoseconds period) = 0;
    [[nodiscard]] virtual std::chrono::nanoseconds getPeriod() const = 0;
    [[nodiscard]] virtual bool isRunning() const = 0;
    // A kernel timer refuses this while it runs.
    virtual bool setMode(std::uint8_t mode) = 0;
    [[nodiscard]] virtual std::uint8_t getMode() const = 0;
    virtual void ack() = 0;
};

class Timer : public ITimer {
public:
    using Handler = std::function<void(ITimer*)>;

    // "osTimer0" to "osTimer3" each give a new kernel timer (periodic, 1 s), whose handler runs on the timer task.
    // "watchdogTimer" is the core's private watchdog, whose handler runs in its interrupt. Handlers must not block.
    // Any other name raises std::invalid_argument.
    static std::unique_ptr<ITimer> create(const std::string& name, Handler handler);
};

}  // namespace cal
