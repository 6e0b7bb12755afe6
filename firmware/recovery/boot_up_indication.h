// Tells a service tool that the board is starting, and gives it the chance to hold the board in fallback mode.
// It uses the open link directly, so the TCP/IP stack must not be running.
#pragma once

#include "fieldbus/tl/tcpip/network_interface/network_interface_raw.h"
#include "tovra/network/worker_thread.h"

namespace tovra {

// A UDP datagram to the boot-up group, at its MAC and its IPv4 address, from and to the group's port, whose payload
// starts with "BOOTACK!". Another group that shares the MAC address passes the link's filter, and is not taken.
[[nodiscard]] bool isBootAcknowledgement(cc::ByteView frame);

class BootUpIndication {
public:
    using Interface = fieldbus::tl::tcpip::NetworkInterface::NetworkInterfaceRaw;

    // Reports the board as a member of the boot-up group, twice, and sends the first frame, and then one every 500 ms
    // from a task. Raises std::system_error when that cannot be made.
    explicit BootUpIndication(Interface& interface);
    BootUpIndication(const BootUpIndication&) = delete;
    BootUpIndication& operator=(const BootUpIndication&) = delete;
    ~BootUpIndication() = default;

    // Stops sending, when the last frame has had its 500 ms for an answer, and looks through what has been received.
    // Raises std::runtime_error when the sender does not stop.
    [[nodiscard]] bool stopAndCheck();

private:
    void run();
    void send(cc::ByteView frame);

    Interface& mInterface;
    WorkerThread mSender{{"BootUpIndication semaphore not signaled", "BootUpIndication object destroyed",
                          "Semaphore create failed!", "Thread create failed!"},
                         "BootUpIndication"};
};

}  // namespace tovra
