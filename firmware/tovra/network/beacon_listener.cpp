#include "tovra/network/beacon_listener.h"

#include <array>
#include <cstdlib>
#include <limits>

#include "cc/text.h"
#include "fieldbus/tl/tcpip/port/stack_lock.h"
#include "libzelt/core/error.h"
#include "tovra/log.h"

namespace tovra {
namespace {

constexpr int kBeaconPort = 9951;
constexpr int kDefaultServerPort = 30002;
constexpr std::size_t kMaxBeaconSize = 1024;
constexpr unsigned kPriority = 7;
constexpr int kRetryPauseMs = 500;

}  // namespace

BootServerBeaconListener::BootServerBeaconListener() {
    mThread.start("BootServerBeaconListener Thread", kPriority, [this] { run(); });
}

BootServerBeaconListener::~BootServerBeaconListener() {
    mThread.requestStop();
    mEndpoint.close();
    mThread.stop();
    // With the lock in hand, the thread cannot be in the middle of changing the stack.
    const fieldbus::tl::tcpip::port::StackLock lock;
    static_cast<void>(mThread.end());
}

int BootServerBeaconListener::announcedPort(const std::string& beacon) {
    const std::size_t mark = beacon.find('!');
    if (mark == std::string::npos) {
        return kDefaultServerPort;
    }
    const long number = std::strtol(beacon.c_str() + mark + 1, nullptr, 10);
    return number >= 0 && number <= std::numeric_limits<std::uint16_t>::max() ? static_cast<int>(number) : 0;
}

void BootServerBeaconListener::run() {
    mEndpoint.listen(kBeaconPort);
    while (!mReceived && !mThread.stopRequested()) {
        try {
            receiveBeacon();
        } catch (const zelt::error& error) {
            log("Exception while receiving notification: %s", error.what());
            if (!mThread.stopRequested()) {
                threadSleep(kRetryPauseMs);
            }
        }
    }
    log(" BootServerBeaconListener stopped");
}

void BootServerBeaconListener::receiveBeacon() {
    std::array<std::uint8_t, kMaxBeaconSize> buffer{};
    const std::string beacon(cc::asText({buffer.data(), mEndpoint.receive(buffer)}));
    mServerAddress = mEndpoint.peer();
    log("Boot server notification '%s' from '%s'", cc::peerText(beacon).c_str(), mServerAddress.c_str());
    mPort = announcedPort(beacon);
    mReceived = true;
}

}  // namespace tovra
