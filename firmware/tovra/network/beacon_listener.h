// Waits, on a thread of its own, for the first datagram by which a boot server makes itself known. It may come from
// anybody: TLS and the release's signatures are what check the server.
#pragma once

#include <atomic>
#include <string>

#include "libzelt/comm/udp_comm.h"
#include "tovra/network/worker_thread.h"

namespace tovra {

class BootServerBeaconListener {
public:
    // Throws std::system_error when its thread cannot be made.
    BootServerBeaconListener();
    ~BootServerBeaconListener();

    // The number after the first '!', or 0 when that is no port. 30002 for a text without '!'.
    [[nodiscard]] static int announcedPort(const std::string& beacon);

    [[nodiscard]] bool received() const { return mReceived; }
    // No beacon will ever be received, for a reason that has been logged.
    [[nodiscard]] bool failed() const { return mThread.hasFailed(); }

    // Valid once `received` is true.
    [[nodiscard]] const std::string& serverAddress() const { return mServerAddress; }
    [[nodiscard]] int port() const { return mPort; }

private:
    void run();
    void receiveBeacon();

    zelt::udp_comm mEndpoint;
    std::string mServerAddress;
    int mPort = 0;
    std::atomic<bool> mReceived = false;
    WorkerThread mThread{
        {"BootServerBeaconListener semaphore not signaled", "BootServerBeaconListener object destroyed"},
        "TovraBootServerBeaconListenerSemaphore"};
};

}  // namespace tovra
