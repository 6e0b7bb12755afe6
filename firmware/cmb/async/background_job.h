// Runs a function that may block on a thread of its own, and keeps its result or its exception for the caller.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "cmb/hostinfra/thread.h"

namespace cmb::async {
namespace detail {

class RunningJob {
public:
    RunningJob(std::shared_ptr<cc::syslog::ILogger> logger, const std::string& name, std::function<void()> job);
    ~RunningJob();

    void collect();

private:
    void run(const std::function<void()>& job);
    void join();

    std::shared_ptr<cc::syslog::ILogger> mLogger;
    std::exception_ptr mError;
    hostinfra::Thread mThread;
};

template <typename R>
struct SharedState {
    template <typename Job>
    SharedState(std::shared_ptr<cc::syslog::ILogger> logger, const std::string& name, std::shared_ptr<Job> job)
        : running(std::move(logger), name, [&, job] {
              if constexpr (std::is_void_v<R>) {
                  (*job)();
              } else {
                  value = (*job)();
              }
          }) {}

    std::conditional_t<std::is_void_v<R>, bool, R> value{};
    RunningJob running;
};

}  // namespace detail

// Destroying or replacing a result waits for its job to end.
template <typename R>
class BackgroundJobResult {
public:
    BackgroundJobResult() = default;
    explicit BackgroundJobResult(std::unique_ptr<detail::SharedState<R>> state) : mState(std::move(state)) {}

    [[nodiscard]] bool valid() const { return mState != nullptr; }

    // Waits for the job. Only the first call rethrows its exception. Throws std::runtime_error if there is no job.
    R get() {
        if (!valid()) {
            throw std::runtime_error("Invalid BackgroundJob Result");
        }
        mState->running.collect();
        if constexpr (!std::is_void_v<R>) {
            return mState->value;
        }
    }

private:
    std::unique_ptr<detail::SharedState<R>> mState;
};

// Throws what `hostinfra::Thread` throws.
template <typename Job, typename R = std::invoke_result_t<Job&>>
[[nodiscard]] BackgroundJobResult<R> startBackgroundJob(std::shared_ptr<cc::syslog::ILogger> logger, Job job,
                                                        const std::string& name) {
    // Shared, because std::function cannot hold a job that can only be moved.
    auto shared = std::make_shared<Job>(std::move(job));
    return BackgroundJobResult<R>(std::make_unique<detail::SharedState<R>>(std::move(logger), name, std::move(shared)));
}

}  // namespace cmb::async
