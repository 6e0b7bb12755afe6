// ITcpipStack on lwIP. There is one lwIP in the program, so only one adapter can be initialised at a time.
#pragma once

#include <memory>
#include <vector>

#include "cc/syslog/logger.h"
#include "fieldbus/tl/tcpip/adapter/tcpip_stack_interface.h"

namespace fieldbus::tl::tcpip::adapter {

class StackDaemon;
class StackInterface;

class TargetAdapter final : public ITcpipStack {
public:
    explicit TargetAdapter(std::shared_ptr<cc::syslog::ILogger> logger);
    ~TargetAdapter() override;

    bool init(const std::string& hostName, std::function<void(void*)> poolVisitor) override;
    bool deinit() override;

    bool setHostName(const std::string& name) override;
    bool setDhcpClientId(int index, const std::string& identifier) override;
    bool setDomainName(int index, const std::string& name) override;

    int registerNetworkInterface() override;
    bool startNetworkInterface(int index, INetworkAdapter* driver, const RequestedParameters& parameters) override;
    void stopNetworkInterface(int index) override;

    int clearIpAddress(int index) override;
    void restartAutoIp(int index) override;
    bool joinIpv4Group(int index, std::uint32_t group) override;
    void declineDhcpAddress(int index) override;
    void dhcpRefresh(int index, bool adoptHostName) override;

    bool startMdns(int index, MdnsAddress which, const RequestedParameters& parameters) override;
    void* mdnsStart(cc::ByteView txt, const std::string& instance, const std::string& serviceType, int port) override;
    void mdnsRegisterCallback(void* handle, mdns::TxtCallback callback) override;
    void mdnsStop(void* handle) override;

    bool processPacket(int index, ll::netpkt::NetPktPtr& packet) override;

    void lock() override;
    void unlock() override;

    void printBufferStatistics(cal::cpudriver::ExitHandler::ExitInfoPrinter& printer) override;

private:
    // These answer null for an index without such an interface.
    StackInterface* registered(int index);
    StackInterface* started(int index);
    StackInterface* usingDhcp(int index);

    bool startStack();
    std::unique_ptr<StackDaemon> stopStack();
    void poll();
    int addToStack(StackInterface& interface, INetworkAdapter* driver, const RequestedParameters& parameters);
    template <typename Visit>
    void forEachResponder(Visit visit);
    void announceAgain();

    std::shared_ptr<cc::syslog::ILogger> mLogger;
    mdns::Directory mDirectory;
    std::vector<std::unique_ptr<StackInterface>> mInterfaces;
    std::unique_ptr<StackDaemon> mDaemon;
};

}  // namespace fieldbus::tl::tcpip::adapter
