#include "cmb/async/background_job.h"

namespace cmb::async::detail {

RunningJob::RunningJob(std::shared_ptr<cc::syslog::ILogger> logger, const std::string& name, std::function<void()> job)
    : mLogger(std::move(logger)) {
    mLogger->makeLine2() << "Start background job";
    mThread =
        hostinfra::Thread(mLogger, {name, hostinfra::kPriorityWorker}, [this, job = std::move(job)] { run(job); });
}

RunningJob::~RunningJob() {
    join();
}

void RunningJob::collect() {
    mLogger->makeLine2() << "bkground waiting for exit";
    join();
    if (mError) {
        mLogger->makeLine2() << "bkground exception, rethrowing";
        std::rethrow_exception(std::exchange(mError, nullptr));
    }
    mLogger->makeLine2() << "bkground job complete";
}

void RunningJob::run(const std::function<void()>& job) {
    try {
        job();
    } catch (...) {
        mLogger->makeLine2() << "bkground exception, storing";
        mError = std::current_exception();
    }
    mLogger->makeLine2() << "bkground worker exit";
}

void RunningJob::join() {
    if (mThread.joinable()) {
        mThread.join();
    }
}

}  // namespace cmb::async::detail
