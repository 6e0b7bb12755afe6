#include "recovery/ludrin_session.h"

#include <array>
#include <cerrno>
#include <optional>
#include <tuple>

#include "fieldbus/tl/tcpip/sockets/sockets.h"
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

// When the request being received must be whole.
class RequestDeadline {
public:
    // What is left, rounded up, so never the zero that `recv` would take for no limit; nothing once the time is up.
    [[nodiscard]] std::optional<std::chrono::milliseconds> left() const {
        const auto rest = mAt - soc::uptime();
        if (rest <= decltype(rest)::zero()) {
            return std::nullopt;
        }
        return std::chrono::ceil<std::chrono::milliseconds>(rest);
    }

private:
    std::chrono::microseconds mAt = soc::uptime() + kRequestLimit;
};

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

[[nodiscard]] bool sendReply(const OwnedSocket& socket, cc::ByteView reply) {
    return sockets::send(socket.get(), reply) == static_cast<int>(reply.size());
}

// False when the connection is to end.
[[nodiscard]] bool answerNextMessage(const OwnedSocket& socket, RequestProcessor& processor, cc::Bytes& message) {
    const RequestDeadline deadline;
    std::array<std::uint8_t, sizeof(std::uint32_t)> prefix{};
    if (!receiveAll(socket, prefix, deadline)) {
        return false;
    }
    const auto length = cc::loadLe<std::uint32_t>(prefix);
    if (length > kMaxMessageSize) {
        std::ignore = sendReply(socket, processor.refusal());  // The connection ends either way.
        sockets::awaitDelivery(socket.get(), kRefusalDeliveryLimit);
        return false;
    }
    message.resize(length);
    return receiveAll(socket, message, deadline) && sendReply(socket, processor.processRequest(message));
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
    mClientSocket.close();
    mThread.join();
}

bool LudrinSessionTovra::serve(OwnedSocket& client) {
    if (mClientSocket) {
        return false;
    }
    mClientSocket.adopt(client.release());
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
            mClientSocket.close();
            if (held) {
                mIdleTimer->start();
            }
        }
    } catch (const std::exception& error) {
        log("Failed with - %s", error.what());
        mFailed = true;
        mClientSocket.close();
        mListener.close();
    }
}

// Flash0 is made ready for an update meanwhile, and a client that comes waits for one block's work at most.
void LudrinSessionTovra::awaitClient() {
    if (!prepareFlash0Until([this] { return mThread.tryWait() == OsResult::Ok; })) {
        throwOnFailure(mThread.wait(kWaitForever), "Failed to acquire ludrin semaphore!");
    }
}

bool LudrinSessionTovra::serveClient() {
    FlashSession files(mMountStatus);
    RequestProcessor processor(files);
    cc::Bytes message;
    message.reserve(kMaxMessageSize);
    bool held = false;
    while (answerNextMessage(mClientSocket, processor, message)) {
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
