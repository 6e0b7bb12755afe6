// The driver between the stack adapter and one Ethernet MAC with its PHY. It owns the MAC's receive buffers and the
// packets that are being sent.
//
//     openLink -> start -> processReceived, again and again -> stop
//
// Between openLink and start, frames can be sent and taken without the stack.
#pragma once

#include <memory>
#include <string>

#include "cal/eth/eth_link_interface.h"
#include "cal/eth/phy/phy_link.h"
#include "cc/syslog/drop_report.h"
#include "cc/syslog/logger.h"
#include "fieldbus/ll/netpkt/net_pkt_storage.h"
#include "fieldbus/tl/tcpip/adapter/tcpip_stack_interface.h"
#include "fieldbus/tl/tcpip/network_interface/boot_frame.h"
#include "fieldbus/tl/tcpip/network_interface/membership_report.h"
#include "soc/global_timer.h"

namespace fieldbus::tl::tcpip::NetworkInterface {

class NetworkInterfaceRaw final : public adapter::INetworkAdapter {
public:
    // Throws std::invalid_argument without a logger.
    NetworkInterfaceRaw(const std::string& name, std::shared_ptr<cal::IEthLink> ethLink,
                        std::unique_ptr<cal::IPhyLink> phyLink, std::shared_ptr<cc::syslog::ILogger> logger,
                        adapter::ITcpipStack& stack);
    ~NetworkInterfaceRaw() override;

    // Brings up MAC and PHY for 100 Mbit/s. A failure is logged and leaves the link closed.
    [[nodiscard]] bool openLink(const cal::eth::eth_addr& macAddress);
    // Puts the interface into the stack with `parameters()`. False when it is started already or the stack refuses.
    [[nodiscard]] bool start();
    // Takes the interface out of the stack and closes the link. No task may be receiving.
    void stop();

    // Hands up to 16 received frames to the stack. One task at a time may receive.
    void processReceived();
    // Takes one frame past the stack, without waiting. Empty when there is none, or the link has just dropped one.
    [[nodiscard]] ll::netpkt::NetPktPtr receivePacket();
    // Queues the packet and those chained to it as one frame, wholly or not at all, and empties the pointer. Any task
    // may send.
    [[nodiscard]] bool transmitPacket(ll::netpkt::NetPktPtr& packet);

    // The address is in network order.
    [[nodiscard]] bool controlIpv4MulticastGroup(std::uint32_t address, bool join) const;

    [[nodiscard]] adapter::RequestedParameters& parameters() { return mParameters; }
    [[nodiscard]] ll::netpkt::NetPktStorage& packets() { return mRxPool; }
    [[nodiscard]] const BootFrame& bootFrame() const { return mBootFrame; }
    // The report of the boot-up group, for the time before the stack runs.
    [[nodiscard]] const MembershipReportFrame& membershipReport() const { return mMembershipReport; }
    [[nodiscard]] cc::syslog::ILogger& logger() const { return *mLogger; }

    bool transmit(ll::netpkt::NetPktPtr packet) override;
    void updateNetworkInterfaceEvents(adapter::NetworkInterfaceEvents event,
                                      const adapter::ActualParameters& actual) override;
    int interfaceControl(adapter::NetworkInterfaceControl control, const void* argument) override;

private:
    [[nodiscard]] cc::syslog::LineLogger namedLine(cc::syslog::Level level) const;
    [[nodiscard]] bool require(bool succeeded, const char* failure) const;
    [[nodiscard]] bool openMac();
    [[nodiscard]] bool openPhy();
    void checkStaticAddress() const;
    void startMdnsOnce();

    bool allocateReceiveBuffer(void*& handle, std::uint8_t*& buffer);
    ll::netpkt::NetPktPtr takeFrame(int framesSoFar);
    void reclaimSent();
    [[nodiscard]] bool queueFrame(ll::netpkt::NetPktPtr& holder);

    adapter::ITcpipStack& mStack;
    adapter::RequestedParameters mParameters;
    std::shared_ptr<cc::syslog::ILogger> mLogger;
    // Received frames that are dropped, which a peer may send at any rate; for the task that receives.
    cc::syslog::DropReport mReceiveErrors{soc::uptime};
    cc::syslog::DropReport mRefusedFrames{soc::uptime};
    ll::netpkt::NetPktStorage mRxPool;
    ll::netpkt::NetPktHolders mRxHolders;
    std::shared_ptr<cal::IEthLink> mEthLink;
    std::unique_ptr<cal::IPhyLink> mPhyLink;
    cal::IEthLink::SentPackets mSent;
    BootFrame mBootFrame = makeBootFrame({}, 0);
    MembershipReportFrame mMembershipReport{};
    int mIndex;
    bool mLinkOpen = false;

    // Guarded by the stack lock.
    bool mStarted = false;
    bool mUpSeen = false;
    bool mMdnsStarted = false;
};

}  // namespace fieldbus::tl::tcpip::NetworkInterface
