// A thread that starts with its construction and must be joined before its end, or the program terminates.
// So does an exception that leaves the thread's function, after it has been logged.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "cc/syslog/logger.h"

namespace cmb::hostinfra {

// A smaller number is more urgent.
constexpr std::int16_t kPriorityHighest = 1;
constexpr std::int16_t kPriorityReactor = 3;
constexpr std::int16_t kPriorityDefault = 5;
constexpr std::int16_t kPriorityWorker = 9;
constexpr std::int16_t kPriorityLowest = 11;

class ThreadLaunchPad;

class Thread {
public:
    struct Config {
        std::string name;
        std::int16_t priority = kPriorityDefault;
        std::uint32_t stackSize = 16384;
    };

    // No thread; one can be moved in later.
    Thread();

    // Throws std::invalid_argument for a priority out of range, std::system_error if the OS refuses.
    Thread(std::shared_ptr<cc::syslog::ILogger> logger, const Config& config, std::function<void()> function);

    Thread& operator=(Thread&& other) noexcept;
    ~Thread();

    [[nodiscard]] bool joinable() const { return mLauncher != nullptr; }

    // Waits until the function has returned and is destroyed. Throws std::system_error if there is no thread to join
    // or if it is the calling one.
    void join();

private:
    void requireJoined(const char* before, const char* after) noexcept;

    std::unique_ptr<ThreadLaunchPad> mLauncher;
};

}  // namespace cmb::hostinfra
