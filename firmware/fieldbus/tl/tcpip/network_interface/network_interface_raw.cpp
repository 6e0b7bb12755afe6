#include "fieldbus/tl/tcpip/network_interface/network_interface_raw.h"

#include <stdexcept>
#include <tuple>
#include <utility>

#include <gsl/util>

#include "fieldbus/common/util/ip_address.h"
#include "fieldbus/ll/netpkt/global_pools.h"
#include "fieldbus/tl/tcpip/link_local.h"

namespace fieldbus::tl::tcpip::NetworkInterface {
namespace {

using adapter::NetworkInterfaceControl;
using adapter::NetworkInterfaceEvents;
using cal::eth::Segment;
using ll::netpkt::NetPkt;
using ll::netpkt::NetPktPtr;
using ll::netpkt::storeNetPkt;

constexpr std::uint32_t kPacketCount = 256;
constexpr int kFramesPerCall = 16;
constexpr std::uint32_t kSpeedMbit = 100;

struct EventLine {
    cc::syslog::Level level;
    const char* text;
};

// In the order of NetworkInterfaceEvents.
constexpr std::array<EventLine, 13> kEventLines{{
    {4, ": Network interface is up"},
    {2, ": Network interface is down"},
    {4, ": Network interface has restarted"},
    {4, ": Network interface up: Auto ip acquired, ACD started"},
    {2, ": Network interface auto ip is down"},
    {4, ": Network interface PHY is up"},
    {4, ": Network interface PHY is down"},
    {4, ": Network interface Administrative is down"},
    {4, ": Duplicate IP address"},
    {4, ": Local IPV6 address"},
    {4, ": Global IPV6 address"},
    {4, ": Global IPv6 extended address"},
    {4, ": Global IPV6 address down"},
}};

std::shared_ptr<cc::syslog::ILogger> requireLogger(std::shared_ptr<cc::syslog::ILogger> logger) {
    if (!logger) {
        throw std::invalid_argument("NetworkInterfaceRaw: logger param is null");
    }
    return logger;
}

[[nodiscard]] auto lockStack(adapter::ITcpipStack& stack) {
    stack.lock();
    return gsl::finally([&stack] { stack.unlock(); });
}

Segment placeInChain(const NetPkt& part, const NetPkt& head) {
    if (&part == &head) {
        return part.next ? Segment::First : Segment::Whole;
    }
    return part.next ? Segment::Middle : Segment::Last;
}

}  // namespace

NetworkInterfaceRaw::NetworkInterfaceRaw(const std::string& name, std::shared_ptr<cal::IEthLink> ethLink,
                                         std::unique_ptr<cal::IPhyLink> phyLink,
                                         std::shared_ptr<cc::syslog::ILogger> logger, adapter::ITcpipStack& stack)
    : mStack(stack),
      mLogger(requireLogger(std::move(logger))),
      mRxPool(ll::netpkt::GlobalPools::kMediumBuffer, kPacketCount, "NetowkrInterfaceRaw", mLogger, true),
      mRxHolders(name, kPacketCount),
      mEthLink(std::move(ethLink)),
      mPhyLink(std::move(phyLink)),
      mIndex(stack.registerNetworkInterface()) {
    mParameters.interfaceName = name;
    mEthLink->configureMemoryCallbacks(
        [this](void*& handle, std::uint8_t*& buffer) { return allocateReceiveBuffer(handle, buffer); },
        [this](void* handle) { storeNetPkt(mRxHolders, handle); });
}

NetworkInterfaceRaw::~NetworkInterfaceRaw() {
    try {
        stop();
    } catch (const std::exception& error) {
        mLogger->makeLine5() << error.what();
    }
}

bool NetworkInterfaceRaw::openLink(const cal::eth::eth_addr& macAddress) {
    mParameters.macAddress = macAddress;
    mBootFrame = makeBootFrame(macAddress, linkLocalCandidate(macAddress, 0));
    mMembershipReport = makeMembershipReport(macAddress, linkLocalCandidate(macAddress, 0), kBootUpGroup.address);
    mLinkOpen =
        openMac() && openPhy() &&
        require(controlIpv4MulticastGroup(kBootUpGroup.address, true),
                ": Failed to enable Multicast packet receiving") &&
        require(mEthLink->setParameter(cal::eth::keys::parameter::PhyReset, 1), ": Failed to enable service port PHY");
    if (!mLinkOpen) {
        // An open MAC would go on writing frames into memory that belongs to the firmware after the handoff.
        mEthLink->close();
    }
    return mLinkOpen;
}

bool NetworkInterfaceRaw::openMac() {
    using cal::eth::keys::parameter;
    cc::ByteReader address(mParameters.macAddress);
    const auto low = address.le<std::uint32_t>();
    const auto high = address.le<std::uint16_t>();

    cal::IEthLink& mac = *mEthLink;
    if (!require(mac.setParameter(parameter::Speed, kSpeedMbit), ": Failed to configure eth link-operating speed")) {
        return false;
    }
    std::ignore = require(mac.setParameter(parameter::FullDuplex, 1), ": Failed to configure eth link-duplex");
    return require(mac.setParameter(parameter::MacAddressHigh, high),
                   ": Failed to configure eth link-mac address high") &&
           require(mac.setParameter(parameter::MacAddressLow, low), ": Failed to configure eth link-mac address low") &&
           require(mac.open(), ": Failed to open eth link");
}

bool NetworkInterfaceRaw::openPhy() {
    using cal::phy::keys::parameter;
    using namespace cal::phy::mode;
    cal::IPhyLink& phy = *mPhyLink;
    return require(phy.open(), ": Failed to open phy link") &&
           require(phy.setParameter(parameter::Init, 0), ": Failed to initialise phy link") &&
           require(phy.setParameter(parameter::MdiMode, static_cast<std::uint32_t>(cal::phy::MdiMode::Automatic)) &&
                       phy.setParameter(parameter::Advertise, k100Mbit | k10Mbit | kFullDuplex | kHalfDuplex) &&
                       phy.setParameter(parameter::LinkMode, kNegotiate),
                   ": Failed to configure phy link");
}

bool NetworkInterfaceRaw::start() {
    const auto lock = lockStack(mStack);
    if (mStarted) {
        return false;
    }
    checkStaticAddress();
    if (!require(mStack.startNetworkInterface(mIndex, this, mParameters), ": Failed to start the NetworkInterface")) {
        return false;
    }
    mStarted = true;
    // The link's filter already lets the group in; a switch that listens to IGMP only does once it is reported.
    std::ignore =
        require(mStack.joinIpv4Group(mIndex, kBootUpGroup.address), ": Failed to enable Multicast packet receiving");
    startMdnsOnce();
    mLogger->makeLine2() << "NetworkInterfaceRaw started successfully";
    return true;
}

void NetworkInterfaceRaw::checkStaticAddress() const {
    using namespace common::util;
    const IpNetAddress configured{IpAddress(FieldbusUtil::toIpString(mParameters.ipAddress)),
                                  IpNetMask(IpAddress(FieldbusUtil::toIpString(mParameters.netMask)))};
    std::ignore =
        require(configured.isValid(), ": Not all combinations of IP and NetMask are forming a valid combination");
}

void NetworkInterfaceRaw::stop() {
    mLogger->makeLine2() << "NetworkInterfaceRaw::stopNetworkInterface() called";
    const auto lock = lockStack(mStack);
    // Also when the stack refuses, so that the MAC never stays open.
    const auto closeLink = gsl::finally([this] {
        if (std::exchange(mLinkOpen, false)) {
            if (!mEthLink->close()) {
                mLogger->makeLine2() << "Failed to close EthLink";
            }
            mPhyLink->close();
        }
    });
    mUpSeen = false;
    mMdnsStarted = false;
    if (std::exchange(mStarted, false)) {
        mStack.stopNetworkInterface(mIndex);
    }
}

void NetworkInterfaceRaw::updateNetworkInterfaceEvents(NetworkInterfaceEvents event,
                                                       const adapter::ActualParameters& actual) {
    const auto number = static_cast<std::size_t>(event);
    if (number >= kEventLines.size()) {
        namedLine(5) << ": undefined NetworkInterface event " << number;
        return;
    }
    namedLine(kEventLines[number].level) << kEventLines[number].text;
    if (event == NetworkInterfaceEvents::AutoIpUp) {
        updateNetworkInterfaceEvents(NetworkInterfaceEvents::Up, actual);
    } else if (event == NetworkInterfaceEvents::Up) {
        mUpSeen = true;
        startMdnsOnce();
    }
}

void NetworkInterfaceRaw::startMdnsOnce() {
    if (!mStarted || !mUpSeen || mMdnsStarted) {
        return;
    }
    if (mParameters.ipAddress != 0) {
        mMdnsStarted = mStack.startMdns(mIndex, adapter::MdnsAddress::Own, mParameters);
    }
    if (mParameters.autoIp) {
        mMdnsStarted |= mStack.startMdns(mIndex, adapter::MdnsAddress::LinkLocal, mParameters);
    }
}

int NetworkInterfaceRaw::interfaceControl(NetworkInterfaceControl control, const void* argument) {
    const bool join = control == NetworkInterfaceControl::JoinIpv4Group;
    if (!join && control != NetworkInterfaceControl::LeaveIpv4Group) {
        namedLine(4) << ": invalid network interface control cmd";
        return -1;
    }
    const auto group = cc::loadLe<std::uint32_t>(cc::bytesAt(argument, sizeof(std::uint32_t)));
    return controlIpv4MulticastGroup(group, join) ? 0 : -1;
}

bool NetworkInterfaceRaw::controlIpv4MulticastGroup(std::uint32_t address, bool join) const {
    const cal::eth::eth_addr group = multicastMacOf(address);
    if (join ? mEthLink->enableMulticastGroup(group) : mEthLink->disableMulticastGroup(group)) {
        return true;
    }
    mLogger->makeLine5() << (join ? "enableMulticastGroup() failed" : "disableMulticastGroup() failed");
    return false;
}

bool NetworkInterfaceRaw::allocateReceiveBuffer(void*& handle, std::uint8_t*& buffer) {
    NetPktPtr packet = mRxPool.allocate();
    NetPktPtr* const holder = packet ? mRxHolders.take() : nullptr;
    handle = holder;
    if (holder == nullptr) {
        return false;
    }
    buffer = packet->data;
    *holder = std::move(packet);
    return true;
}

void NetworkInterfaceRaw::processReceived() {
    for (int frames = 0; frames < kFramesPerCall;) {
        NetPktPtr packet = takeFrame(frames);
        if (!packet) {
            return;
        }
        ++frames;
        const auto lock = lockStack(mStack);
        if (!mStack.processPacket(mIndex, packet)) {
            if (auto line = mRefusedFrames.note(*mLogger, cc::syslog::kLevelWarning)) {
                line << mParameters.interfaceName << ": packet processing failed, num of frames: " << frames;
            }
            return;
        }
    }
}

NetPktPtr NetworkInterfaceRaw::receivePacket() {
    return takeFrame(0);
}

NetPktPtr NetworkInterfaceRaw::takeFrame(int framesSoFar) {
    void* handle = nullptr;
    std::uint8_t* data = nullptr;
    cal::eth::PortNumber port{};
    std::uint32_t extra = 0;
    const int length = mEthLink->receive(handle, data, port, extra);
    if (length < 0) {
        if (auto line = mReceiveErrors.note(*mLogger, cc::syslog::kLevelError)) {
            line << mParameters.interfaceName << ":" << framesSoFar << ": Link returned error";
        }
    }
    NetPktPtr packet = length > 0 ? storeNetPkt(mRxHolders, handle) : NetPktPtr();
    if (packet) {
        packet->port = port;
        packet->setFrame({data, static_cast<std::size_t>(length)});
    }
    return packet;
}

bool NetworkInterfaceRaw::transmit(NetPktPtr packet) {
    return transmitPacket(packet);
}

bool NetworkInterfaceRaw::transmitPacket(NetPktPtr& packet) {
    const auto lock = lockStack(mStack);
    reclaimSent();
    if (NetPktPtr* const holder = packet ? mRxHolders.take() : nullptr) {
        *holder = std::move(packet);
        if (queueFrame(*holder)) {
            return true;
        }
        mRxHolders.release(holder);
    }
    packet.reset();
    namedLine(4) << "Packet processing failed";
    return false;
}

// One holder keeps the whole chain, and goes with its last buffer: the MAC is then done with all of them.
bool NetworkInterfaceRaw::queueFrame(NetPktPtr& holder) {
    for (NetPkt* part = holder.get(); part != nullptr; part = part->next.get()) {
        part->segment = placeInChain(*part, *holder);
        std::uint32_t queued = 0;
        if (!mEthLink->transmit(part->next ? nullptr : &holder, part->data, part->length, &queued, part->segment,
                                part->port, part->queue, false)) {
            return false;
        }
    }
    return true;
}

void NetworkInterfaceRaw::reclaimSent() {
    for (cal::IEthLink::SentPacketInfo& sent : std::span(mSent).first(mEthLink->processSent(mSent))) {
        if (!storeNetPkt(mRxHolders, std::exchange(sent.handle, nullptr))) {
            mLogger->makeLine5() << "NetPktPtr was null!";
        }
    }
}

cc::syslog::LineLogger NetworkInterfaceRaw::namedLine(cc::syslog::Level level) const {
    cc::syslog::LineLogger line = mLogger->makeLine(level);
    line << mParameters.interfaceName;
    return line;
}

bool NetworkInterfaceRaw::require(bool succeeded, const char* failure) const {
    if (!succeeded) {
        namedLine(5) << failure;
    }
    return succeeded;
}

}  // namespace fieldbus::tl::tcpip::NetworkInterface
