#include "fieldbus/tl/tcpip/adapter/stack_daemon.h"

#include <chrono>
#include <stdexcept>
#include <utility>

#include "fieldbus/tl/tcpip/port/stack_lock.h"

namespace fieldbus::tl::tcpip::adapter {
namespace {

// Above Main Task, so that acknowledgements and timers go on while it decrypts.
constexpr unsigned kPriority = 2;
constexpr std::size_t kStackSize = 24 * 1024;
constexpr std::chrono::milliseconds kTimerPeriod{10};

}  // namespace

StackDaemon::StackDaemon(std::function<void()> work)
    : mWork(std::move(work)), mTimer(cal::Timer::create("osTimer1", [this](cal::ITimer* /*timer*/) { wake(); })) {
    const auto entry = [](void* daemon) { static_cast<StackDaemon*>(daemon)->run(); };
    if (!mTimer->setPeriod(kTimerPeriod) || !mTimer->start() ||
        threadCreateExt(&mThread, entry, this, "tcp/ipd", kPriority, kStackSize) != OsResult::Ok) {
        throw std::runtime_error("cannot start the TCP/IP stack's task");
    }
}

StackDaemon::~StackDaemon() {
    mTimer.reset();
    mStop = true;
    wake();
    port::semPend(mDone.handle());
    threadDelete(mThread, true);
}

void StackDaemon::wake() {
    port::semPost(mEvent.handle());
}

void StackDaemon::run() {
    for (port::semPend(mEvent.handle()); !mStop; port::semPend(mEvent.handle())) {
        const port::StackLock lock;
        mWork();
    }
    port::semPost(mDone.handle());
}

}  // namespace fieldbus::tl::tcpip::adapter
