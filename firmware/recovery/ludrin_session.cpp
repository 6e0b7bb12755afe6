#include "recovery/ludrin_session.h"

#include <array>
#include <cerrno>
#include <optional>
#include <tuple>

#include "fieldbus/tl/tcpip/sockets/sockets.h"
#include "recovery/request_deadline.h"
#include "recovery/request_processor.h"
#include "soc/global_timer.h"
#include "tovra/log.h"
#include "tovra/update/flash_upkeep.h"

namespace tovra {
namespace {

using namespace std::chrono_literals;
namespace sockets = fieldbus::tl::tcpip::sockets;

constexpr auto kIdleLimit = 300s;
// Each request must arrive whole within this time of the connection or of the reply before, or the client is hung up.
// A client that is there but never completes a request would otherwise keep the slot for ever, and keep-alive only
// finds one that has gone.
constexpr auto kRequestLimit = 60s;
constexpr unsigned kPriority = 7;
constexpr std::size_t kStackBytes = 0x4000;
constexpr std::uint32_t kMaxMessageSize = 0x4800;
// A close with unread data resets the connection, which would take the refusal with it.
constexpr auto kRefusalDeliveryLimit = 1s;

[[nodiscard]] bool receiveAll(const OwnedSocket& socket, cc::ByteSpan buffer, const RequestDeadline& deadline) {
    while (!buffer.empty()) {
        const auto left = deadline.left();
        const int count = left ? sockets::recv(socket.get(), buffer, *left) : -1;
        if (!left || (count < 0 && errno == EAGAIN)) {
            print_syncro("ludrin client sent no whole request in %lld s\r\n",
                         static_cast<long long>(std::chrono::seconds(kRequestLimit).count()));
            return false;
        }
        if (count <= 0) {
            return false;
        }
        buffer = buffer.subspan(count);
    }
    return true;
}

// A peer that has stopped reading would otherwise hold the session for as long as its stack answers keep-alives.
[[nodiscard]] bool sendReply(const OwnedSocket& socket, cc::ByteView reply) {
    const int sent = sockets::send(socket.get(), reply, kRequestLimit);
    if (sent < 0 && errno == ETIMEDOUT) {
        print_syncro("ludrin client took no reply in %lld s, closing the connection\r\n",
                     static_cast<long long>(std::chrono::seconds(kRequestLimit).count()));
    }
    return sent == static_cast<int>(reply.size());
}

}  // namespace

LudrinSessionTovra::LudrinSessionTovra(OwnedSocket& listener, volume_mount_status_s& mountStatus)
    : mListener(listener),
      mMountStatus(mountStatus),
      mIdleTimer(cal::Timer::create("osTimer0", [this](cal::ITimer*) { onLudrinServerTimeout(); })) {
    mIdleTimer->setMode(cal::ITimer::kOneShot);
    mIdleTimer->setPeriod(kIdleLimit);
    mThread.start(
        "Ludrin Thread", kPriority, [this] { run(); }, kStackBytes);
}

LudrinSessionTovra::~LudrinSessionTovra() {
    mThread.requestStop();
    {
        const std::lock_guard lock(mAdmission);
        mArrival.close();
        mClientSocket.close();
    }
    mThread.join();
    // Those that gave way since the last line would otherwise go untold.
    if (const std::optional<std::uint32_t> unlogged = mGivingWay.ending()) {
        print_syncro("ludrin client that had nothing answered gives way to the next%s\r\n",
                     cc::syslog::DropReport::closingText(*unlogged).c_str());
    }
}

bool LudrinSessionTovra::serve(OwnedSocket& client) {
    const std::lock_guard lock(mAdmission);
    if (mClaimed) {
        return false;
    }
    if (mClientSocket || mArrival) {
        if (const std::optional<std::uint32_t> unlogged = mGivingWay.due()) {
            print_syncro("ludrin client that had nothing answered gives way to the next%s\r\n",
                         cc::syslog::DropReport::unloggedText(*unlogged).c_str());
        }
    }
    // A client that the task has not taken yet gives way as well. Closing the one served ends the task's wait on it.
    mArrival.close();
    mArrival.adopt(client.release());
    mClientSocket.close();
    mThread.signal();
    return true;
}

// The idle timer runs while no client holds the board: from the start, through every client that has had nothing
// answered, and again from the end of each that has.
void LudrinSessionTovra::run() {
    try {
        mIdleTimer->start();
        for (awaitClient(); !mThread.stopRequested(); awaitClient()) {
            const bool held = serveClient();
            endClient();
            if (held) {
                mIdleTimer->start();
            }
        }
    } catch (const std::exception& error) {
        log("Failed with - %s", error.what());
        mFailed = true;
        endClient();
        mListener.close();
    }
}

// Flash0 is made ready for an update meanwhile, and a client that comes waits for one block's work at most. A signal
// may find no client: one that gave way before the task took it leaves the signal behind.
void LudrinSessionTovra::awaitClient() {
    bool signalled = prepareFlash0Until([this] { return mThread.tryWait() == OsResult::Ok; });
    for (;; signalled = false) {
        if (!signalled) {
            throwOnFailure(mThread.wait(kWaitForever), "Failed to acquire ludrin semaphore!");
        }
        if (mThread.stopRequested() || takeArrival()) {
            return;
        }
    }
}

bool LudrinSessionTovra::takeArrival() {
    const std::lock_guard lock(mAdmission);
    mClientSocket.adopt(mArrival.release());
    return static_cast<bool>(mClientSocket);
}

bool LudrinSessionTovra::answerNextMessage(RequestProcessor& processor, cc::Bytes& message) {
    // One for the whole message: its length and its body.
    const RequestDeadline deadline(kRequestLimit);
    std::array<std::uint8_t, sizeof(std::uint32_t)> prefix{};
    if (!receiveAll(mClientSocket, prefix, deadline)) {
        return false;
    }
    const auto length = cc::loadLe<std::uint32_t>(prefix);
    if (length > kMaxMessageSize) {
        std::ignore = sendReply(mClientSocket, processor.refusal());  // The connection ends either way.
        sockets::awaitDelivery(mClientSocket.get(), kRefusalDeliveryLimit);
        return false;
    }
    message.resize(length);
    if (!receiveAll(mClientSocket, message, deadline)) {
        return false;
    }
    const auto* request = RequestProcessor::verified(message);
    if (request == nullptr) {
        return sendReply(mClientSocket, processor.refusal());
    }
    return claimPlace() && sendReply(mClientSocket, processor.answer(*request));
}

bool LudrinSessionTovra::claimPlace() {
    const std::lock_guard lock(mAdmission);
    mClaimed = static_cast<bool>(mClientSocket);
    return mClaimed;
}

void LudrinSessionTovra::endClient() {
    const std::lock_guard lock(mAdmission);
    mClientSocket.close();
    mClaimed = false;
}

bool LudrinSessionTovra::serveClient() {
    FlashSession files(mMountStatus);
    RequestProcessor processor(files);
    cc::Bytes message;
    message.reserve(kMaxMessageSize);
    bool held = false;
    while (answerNextMessage(processor, message)) {
        if (!held && processor.hasAnswered()) {
            held = true;
            mIdleTimer->stop();
            mServed = true;
        }
    }
    return held;
}

void LudrinSessionTovra::onLudrinServerTimeout() {
    mTimedOut = true;
    mListener.close("server timed out, but socket close failed with error %d\r\n");
}

}  // namespace tovra
