#include "recovery/ludrin_session.h"

#include <array>
#include <cerrno>
#include <tuple>

#include <gsl/util>

#include "fieldbus/tl/tcpip/sockets/sockets.h"
#include "recovery/request_processor.h"
#include "tovra/log.h"

namespace tovra {
namespace {

using namespace std::chrono_literals;
namespace sockets = fieldbus::tl::tcpip::sockets;

constexpr auto kIdleLimit = 300s;
// A client that is there but says nothing would otherwise keep the board in fallback mode for ever; keep-alive only
// finds one that has gone.
constexpr auto kSilenceLimit = 60s;
constexpr unsigned kPriority = 7;
constexpr std::size_t kStackBytes = 0x4000;
constexpr std::uint32_t kMaxMessageSize = 0x4800;
// A close with unread data resets the connection, which would take the refusal with it.
constexpr auto kRefusalDeliveryLimit = 1s;

[[nodiscard]] bool receiveAll(const OwnedSocket& socket, cc::ByteSpan buffer) {
    while (!buffer.empty()) {
        const int count = sockets::recv(socket.get(), buffer, kSilenceLimit);
        if (count < 0 && errno == EAGAIN) {
            print_syncro("ludrin client said nothing for 60 s\r\n");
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
    std::array<std::uint8_t, sizeof(std::uint32_t)> prefix{};
    if (!receiveAll(socket, prefix)) {
        return false;
    }
    const auto length = cc::loadLe<std::uint32_t>(prefix);
    if (length > kMaxMessageSize) {
        std::ignore = sendReply(socket, processor.refusal());  // The connection ends either way.
        sockets::awaitDelivery(socket.get(), kRefusalDeliveryLimit);
        return false;
    }
    message.resize(length);
    return receiveAll(socket, message) && sendReply(socket, processor.processRequest(message));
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

void LudrinSessionTovra::run() {
    try {
        for (awaitClient(); !mThread.stopRequested(); awaitClient()) {
            serveClient();
            mClientSocket.close();
        }
    } catch (const std::exception& error) {
        log("Failed with - %s", error.what());
        mFailed = true;
        mClientSocket.close();
        mListener.close();
    }
}

void LudrinSessionTovra::awaitClient() {
    mIdleTimer->start();
    const OsResult result = mThread.wait(kWaitForever);
    mIdleTimer->stop();
    throwOnFailure(result, "Failed to acquire ludrin semaphore!");
}

void LudrinSessionTovra::serveClient() {
    FlashSession files(mMountStatus);
    RequestProcessor processor(files);
    cc::Bytes message;
    message.reserve(kMaxMessageSize);
    const auto noteServed = gsl::finally([&] { mServed = mServed || processor.hasAnswered(); });
    while (answerNextMessage(mClientSocket, processor, message)) {
    }
}

void LudrinSessionTovra::onLudrinServerTimeout() {
    mTimedOut = true;
    mListener.close("server timed out, but socket close failed");
}

}  // namespace tovra
