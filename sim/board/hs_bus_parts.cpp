/*
 * Carries HS-bus frames between the simulated fabric and a host process, one frame per message of
 * a local SOCK_SEQPACKET socket. The alarm mRetry runs connect(); on success the machine watches
 * the socket and calls receive() when it is readable, and after a failure or a hang-up
 * disconnect() sets the alarm again. While the link is down mSocket is -1 and send() discards its
 * frame. The settings can also remove one block or jam the DMA controller at random.
 */
#include "sim/board/hs_bus_parts.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "cc/bytes.h"

namespace sim {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kDefaultLinkDelay = 40;
constexpr Time kRetryPeriod = 50ms;
constexpr Time kJamTime = 30ms;
// Enough for a frame that is too long to reach the DMA controller as such.
constexpr std::size_t kLongestMessage = 512;

}  // namespace

HsBusParts::HsBusParts(Machine& machine, const Settings& settings)
    : mMachine(machine),
      mFabric(machine, static_cast<std::uint32_t>(settings.number("/hsbus/link_delay", kDefaultLinkDelay)),
              [this](const HsBusFrame& frame, std::uint32_t arrivalTime) { send(frame, arrivalTime); }),
      mPath(settings.text("/run/bus")),
      mHostSendsSync(settings.flag("/hsbus/sync", true)),
      mRetry(machine, [this] { connect(); }),
      mRandom(settings.number("/hsbus/seed", 1)) {
    mFabric.wrapsAtStamps = settings.flag("/hsbus/wrap_clock");
    jamNowAndThen(settings.number("/hsbus/jam_percent"));
    if (settings.has("/hsbus/absent")) {
        removeBlock(settings.text("/hsbus/absent"));
    }
    // connect() copies the path without a check of its own and relies on one zero byte being left
    // after it. With the 108 bytes of Linux, 107 characters still fit.
    if (mPath.size() >= sizeof(sockaddr_un::sun_path)) {
        throw std::runtime_error("the path of the bus socket is too long");
    }
    // Without a path the alarm stays unset, so no link is ever tried.
    if (!mPath.empty()) {
        mRetry.setAfter(1ms);
    }
}

std::string HsBusParts::summary() const {
    return "HS-bus frames without a buffer " + std::to_string(mFabric.dma.droppedFrames());
}

void HsBusParts::removeBlock(const std::string& name) {
    const std::map<std::string, HsBusBlock*> blocks{{"dma", &mFabric.dma},
                                                    {"time", &mFabric.time},
                                                    {"bridge", &mFabric.bridge},
                                                    {"port", &mFabric.port},
                                                    {"switch", &mFabric.hsBusSwitch}};
    if (!blocks.contains(name)) {
        throw std::runtime_error("the absent HS-bus block is dma, time, bridge, port or switch, not " + name);
    }
    blocks.at(name)->remove();
}

void HsBusParts::jamNowAndThen(std::uint64_t percent) {
    mFabric.dma.onQueued = [this, percent] {
        // The remainder is 0 to 99, so 0 percent never jams and 100 always does. The same seed
        // gives the same sequence of draws.
        if (mRandom() % 100 < percent) {
            mFabric.dma.jam(kJamTime);
        }
    };
}

void HsBusParts::connect() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    mPath.copy(address.sun_path, mPath.size());
    // Non-blocking, because receive() reads until nothing is left and neither it nor send() may
    // stall the simulation.
    mSocket = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (::connect(mSocket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        disconnect();
        return;
    }
    mMachine.watch(mSocket, [this] { receive(); });
    mFabric.port.setSynchronised(mHostSendsSync);
    mMachine.note("HS-bus link up");
}

void HsBusParts::disconnect() {
    // Also closes the socket of an attempt that failed, which was never watched.
    close(mSocket);
    mSocket = -1;
    mFabric.port.setSynchronised(false);
    mRetry.setAfter(kRetryPeriod);
}

// A frame that the host has no room for is lost.
void HsBusParts::send(const HsBusFrame& frame, std::uint32_t arrivalTime) {
    if (mSocket >= 0) {
        cc::Bytes message(sizeof(arrivalTime) + frame.size());
        cc::ByteWriter(message).le(arrivalTime).bytes(frame);
        ::send(mSocket, message.data(), message.size(), MSG_NOSIGNAL);
    }
}

// A message of no bytes reads as the end of the connection does; only the hang-up tells them apart. A real link drops
// a damaged frame and carries the next one, so such a message is dropped with a note and the link stays up.
void HsBusParts::receive() {
    std::array<std::uint8_t, kLongestMessage> message;
    ssize_t size = 0;
    while ((size = recv(mSocket, message.data(), message.size(), 0)) >= 0 && !(size == 0 && hostHasGone())) {
        if (size == 0) {
            mMachine.note("HS-bus link: an empty message from the host dropped");
        } else {
            mFabric.receive({message.begin(), message.begin() + size});
        }
    }
    // Once the queue is drained recv() fails with EAGAIN, and the link stays up. A size of 0 gets
    // here only after a hang-up, and another error ends the link too.
    if (size == 0 || (errno != EAGAIN && errno != EINTR)) {
        // The watch ends before the descriptor is closed, since the system may give the same
        // number to the next socket.
        mMachine.watch(mSocket, nullptr);
        mMachine.note("HS-bus link down");
        disconnect();
    }
}

bool HsBusParts::hostHasGone() const {
    // A timeout of 0 only asks for the present state. POLLHUP and POLLERR are reported unasked,
    // but POLLRDHUP has to be requested.
    pollfd link{.fd = mSocket, .events = POLLRDHUP, .revents = 0};
    return poll(&link, 1, 0) != 0 && (link.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0;
}

}  // namespace sim
