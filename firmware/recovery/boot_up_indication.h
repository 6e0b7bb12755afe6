// Tells a service tool that the board is starting, and gives it the chance to hold the board in fallback mode.
// It uses the open link directly, so the TCP/IP stack must not be running.
#pragma once

#include <atomic>
#include <memory>

#include "cal/kernel/os.h"
#include "fieldbus/tl/tcpip/network_interface/network_interface_raw.h"

namespace tovra {

// A UDP datagram to the boot-up group's MAC address and any IPv4 group, from and to the group's port, whose payload
// starts with "BOOTACK!".
[[nodiscard]] bool isBootAcknowledgement(cc::ByteView frame);

class BootUpIndication {
public:
    using Interface = fieldbus::tl::tcpip::NetworkInterface::NetworkInterfaceRaw;

    // Reports the board as a member of the boot-up group, twice, and sends the first frame, and then one every 500 ms
    // from a task. Raises std::system_error when that cannot be made.
    explicit BootUpIndication(Interface& interface);
    BootUpIndication(const BootUpIndication&) = delete;
    BootUpIndication& operator=(const BootUpIndication&) = delete;
    ~BootUpIndication();

    // Stops sending, when the last frame has had its 500 ms for an answer, and looks through what has been received.
    // Raises std::runtime_error when the sender does not stop.
    [[nodiscard]] bool stopAndCheck();

private:
    static void threadRun(void* indication);
    void send(cc::ByteView frame);

    Interface& mInterface;
    std::atomic<bool> mStop{false};
    std::unique_ptr<cal::SemaphoreBlock, decltype(&semaphoreDelete)> mStopped{nullptr, semaphoreDelete};
    ThreadHandle mSender = nullptr;
};

}  // namespace tovra
