#include "cmb/hostinfra/thread.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

#include "cc/text.h"
#include "cmb/hostinfra/os_error.h"
#include "cmb/hostinfra/thread_launch_pad.h"

namespace cmb::hostinfra {

Thread::Thread() = default;

Thread::Thread(std::shared_ptr<cc::syslog::ILogger> logger, const Config& config, std::function<void()> function) {
    if (config.priority < kPriorityHighest || config.priority > kPriorityLowest) {
        throw std::invalid_argument("Unsupported priority");
    }
    mLauncher = std::make_unique<ThreadLaunchPad>(std::move(logger), config, std::move(function));
}

Thread& Thread::operator=(Thread&& other) noexcept {
    requireJoined("Thread(name='", "')->operator=(Thread&&) std::terminate, thread was NOT joined first!");
    mLauncher.swap(other.mLauncher);
    return *this;
}

Thread::~Thread() {
    requireJoined("~Thread(name='", "') std::terminate, thread was NOT joined first!");
}

void Thread::join() {
    if (!joinable()) {
        throwOsError(std::errc::invalid_argument, "Thread::join()");
    }
    mLauncher->join();
    mLauncher.reset();
}

void Thread::requireJoined(const char* before, const char* after) noexcept {
    if (!joinable()) {
        return;
    }
    const std::string complaint = cc::concat(before, mLauncher->name(), after);
    mLauncher->logger().makeLine5() << complaint;
    std::fprintf(stderr, "%s\n", complaint.c_str());
    std::terminate();
}

}  // namespace cmb::hostinfra
