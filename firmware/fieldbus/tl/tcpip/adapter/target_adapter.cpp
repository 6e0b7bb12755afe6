#include "fieldbus/tl/tcpip/adapter/target_adapter.h"

#include <cerrno>
#include <stdexcept>
#include <utility>

#include <lwip/init.h>
#include <lwip/priv/tcp_priv.h>
#include <lwip/timeouts.h>

#include "fieldbus/ll/netpkt/global_pools.h"
#include "fieldbus/tl/tcpip/adapter/stack_daemon.h"
#include "fieldbus/tl/tcpip/adapter/stack_interface.h"
#include "fieldbus/tl/tcpip/port/clock_hooks.h"
#include "fieldbus/tl/tcpip/port/log_hooks.h"
#include "fieldbus/tl/tcpip/port/stack_lock.h"
#include "fieldbus/tl/tcpip/sockets/socket_table.h"

namespace fieldbus::tl::tcpip::adapter {
namespace {

using ll::netpkt::GlobalPools;
using ll::netpkt::globalPools;
using port::StackLock;
using sockets::socketTable;

constexpr int kMaxDhcpClients = 2;

// lwIP has no shutdown, so it is initialised once; later starts only make its timers forget the pause.
void resumeLwip() {
    static bool initialised = false;
    if (std::exchange(initialised, true)) {
        sys_restart_timeouts();
    } else {
        lwip_init();
    }
}

void abortConnections() {
    for (tcp_pcb** list : {&tcp_active_pcbs, &tcp_tw_pcbs}) {
        while (*list != nullptr) {
            tcp_abort(*list);
        }
    }
}

bool isStackBufferSize(std::uint32_t size) {
    return size == GlobalPools::kSmallBuffer || size == GlobalPools::kMediumBuffer || size == GlobalPools::kLargeBuffer;
}

void printPool(cal::cpudriver::ExitHandler::ExitInfoPrinter& printer, const char* name,
               const ll::netpkt::NetPktStorage& pool) {
    printer.tab().print(name).tab().print(pool.bufferSize() - GlobalPools::kPrefixSize);
    printer.tab().print(pool.count() - pool.inUse()).print("(").print(pool.count() - pool.highWater()).print(")");
    printer.tab().print(pool.inUse()).print("(").print(pool.highWater()).print(")").newLine();
}

}  // namespace

TargetAdapter::TargetAdapter(std::shared_ptr<cc::syslog::ILogger> logger) : mLogger(std::move(logger)) {}

TargetAdapter::~TargetAdapter() {
    stopStack();
}

bool TargetAdapter::init(const std::string& hostName, std::function<void(void*)> poolVisitor) {
    const StackLock lock;
    if (!mDaemon && !startStack()) {
        return false;
    }
    setHostName(hostName);
    if (poolVisitor) {
        for (ll::netpkt::NetPktStorage* pool : globalPools().all()) {
            poolVisitor(pool);
        }
    }
    return true;
}

bool TargetAdapter::startStack() {
    if (socketTable().isEnabled()) {
        return false;
    }
    try {
        globalPools();
        mDaemon = std::make_unique<StackDaemon>([this] { poll(); });
    } catch (const std::exception& error) {
        mLogger->makeLine5() << error.what();
        return false;
    }
    resumeLwip();
    socketTable().enable();
    return true;
}

bool TargetAdapter::deinit() {
    if (!stopStack()) {
        errno = EFAULT;
    }
    return true;
}

// The daemon is handed out because it can only be ended once the lock is free.
std::unique_ptr<StackDaemon> TargetAdapter::stopStack() {
    const StackLock lock;
    if (mDaemon) {
        socketTable().disable();
        for (const auto& interface : mInterfaces) {
            if (interface->isStarted()) {
                interface->stop();
            }
        }
        abortConnections();
    }
    mDirectory.services = {};
    return std::move(mDaemon);
}

void TargetAdapter::poll() {
    port::shielded(false, [this] {
        for (const auto& interface : mInterfaces) {
            interface->poll();
        }
        sys_check_timeouts();
        return true;
    });
}

bool TargetAdapter::setHostName(const std::string& name) {
    const StackLock lock;
    if (name.size() > DhcpClient::kMaxText) {
        return false;
    }
    if (std::exchange(mDirectory.hostName, name) != name) {
        announceAgain();
    }
    return true;
}

bool TargetAdapter::setDhcpClientId(int index, const std::string& identifier) {
    const StackLock lock;
    StackInterface* const interface = registered(index);
    if (interface == nullptr || identifier.size() > DhcpClient::kMaxText) {
        return false;
    }
    interface->dhcpClient().setClientId(identifier);
    return true;
}

bool TargetAdapter::setDomainName(int index, const std::string& name) {
    const StackLock lock;
    StackInterface* const interface = registered(index);
    if (interface == nullptr || name.size() > DhcpClient::kMaxText) {
        return false;
    }
    interface->dhcpClient().setDomain(name);
    return true;
}

int TargetAdapter::registerNetworkInterface() {
    const StackLock lock;
    mInterfaces.push_back(std::make_unique<StackInterface>(mDirectory));
    return static_cast<int>(mInterfaces.size()) - 1;
}

bool TargetAdapter::startNetworkInterface(int index, INetworkAdapter* driver, const RequestedParameters& parameters) {
    const StackLock lock;
    StackInterface* const interface = registered(index);
    if (interface == nullptr) {
        return false;
    }
    setDhcpClientId(index, parameters.dhcpClientId);
    if (const int error = addToStack(*interface, driver, parameters); error != 0) {
        mLogger->makeLine5() << "Failed to add " << parameters.interfaceName << " network interface to stack";
        errno = error;
        return false;
    }
    const bool wantsRoute =
        parameters.ipv4Mode == Ipv4Mode::Static && parameters.ipAddress != 0 && parameters.gateway != 0;
    if (wantsRoute && !interface->setGateway(parameters.gateway)) {
        interface->stop();
        mLogger->makeLine5() << parameters.interfaceName << ": Failed to set gateway";
        errno = ENETUNREACH;
        return false;
    }
    return true;
}

int TargetAdapter::addToStack(StackInterface& interface, INetworkAdapter* driver,
                              const RequestedParameters& parameters) {
    if (!mDaemon) {
        return ENETDOWN;
    }
    int dhcpClients = 0;
    for (const auto& other : mInterfaces) {
        if (other->isStarted() && other->parameters().macAddress == parameters.macAddress) {
            return EINVAL;
        }
        dhcpClients += other->dhcpClient().isRunning() ? 1 : 0;
    }
    if (parameters.ipv4Mode == Ipv4Mode::Dhcp && dhcpClients >= kMaxDhcpClients) {
        return EMFILE;
    }
    return driver != nullptr ? interface.start(*driver, parameters) : EINVAL;
}

void TargetAdapter::stopNetworkInterface(int index) {
    const StackLock lock;
    StackInterface* const interface = started(index);
    if (interface == nullptr) {
        errno = mDaemon ? EINVAL : ENETDOWN;
        throw std::runtime_error("Failed to remove network interface from stack");
    }
    interface->stop();
}

int TargetAdapter::clearIpAddress(int index) {
    const StackLock lock;
    if (StackInterface* const interface = started(index)) {
        interface->clearAddress();
    }
    return 0;
}

bool TargetAdapter::joinIpv4Group(int index, std::uint32_t group) {
    const StackLock lock;
    StackInterface* const interface = started(index);
    return interface != nullptr && interface->joinGroup(group);
}

void TargetAdapter::restartAutoIp(int index) {
    const StackLock lock;
    if (StackInterface* const interface = started(index)) {
        interface->restartLinkLocal();
    }
}

void TargetAdapter::declineDhcpAddress(int index) {
    const StackLock lock;
    if (StackInterface* const interface = usingDhcp(index)) {
        interface->dhcpClient().decline();
    }
}

void TargetAdapter::dhcpRefresh(int index, bool adoptHostName) {
    const StackLock lock;
    StackInterface* const interface = usingDhcp(index);
    if (interface == nullptr) {
        return;
    }
    DhcpClient& client = interface->dhcpClient();
    if (adoptHostName) {
        if (const std::string name = client.leasedHostName(); !name.empty()) {
            setHostName(name);
        }
        client.renew();
    } else if (!client.start()) {
        errno = ENOMEM;
    }
}

// An interface has one address, so its own and its link-local one lead to the same responder.
bool TargetAdapter::startMdns(int index, MdnsAddress /*which*/, const RequestedParameters& parameters) {
    const StackLock lock;
    StackInterface* const interface = started(index);
    return interface != nullptr && port::shielded(false, [&] {
               if (!parameters.autoIpPreset) {
                   interface->startMdns();
               }
               return true;
           });
}

void* TargetAdapter::mdnsStart(cc::ByteView txt, const std::string& instance, const std::string& serviceType,
                               int port) {
    const StackLock lock;
    mdns::Service* const service = mDirectory.add(txt, instance, serviceType, port);
    if (service != nullptr) {
        announceAgain();
    }
    return service;
}

void TargetAdapter::mdnsRegisterCallback(void* handle, mdns::TxtCallback callback) {
    const StackLock lock;
    if (const auto slot = mDirectory.slotOf(handle)) {
        mDirectory.services[*slot]->refreshTxt = std::move(callback);
    }
}

void TargetAdapter::mdnsStop(void* handle) {
    const StackLock lock;
    if (const auto slot = mDirectory.slotOf(handle)) {
        forEachResponder([&](mdns::Responder& responder) { responder.withdraw(mdns::Zone::ofService(*slot)); });
        mDirectory.services[*slot].reset();
    }
}

template <typename Visit>
void TargetAdapter::forEachResponder(Visit visit) {
    for (const auto& interface : mInterfaces) {
        if (mdns::Responder* const responder = interface->responder()) {
            visit(*responder);
        }
    }
}

void TargetAdapter::announceAgain() {
    forEachResponder([](mdns::Responder& responder) { responder.restart(port::now()); });
}

bool TargetAdapter::processPacket(int index, ll::netpkt::NetPktPtr& packet) {
    StackInterface* const interface = started(index);
    if (interface == nullptr) {
        return false;
    }
    if (packet->length < cal::eth::kHeaderSize) {
        interface->countInputError();
        return true;
    }
    if (!isStackBufferSize(packet->capacity)) {
        mLogger->makeLine5() << "Packet capacity error: " << packet->capacity << ". Should be netbufs S/M/L size";
        return false;
    }
    if (!interface->enqueue(packet)) {
        return false;
    }
    mDaemon->wake();
    return true;
}

void TargetAdapter::lock() {
    StackLock::acquire();
}

void TargetAdapter::unlock() {
    StackLock::release();
}

void TargetAdapter::printBufferStatistics(cal::cpudriver::ExitHandler::ExitInfoPrinter& printer) {
    const GlobalPools& pools = globalPools();
    printer.print("Display buffer use statistics").newLine();
    printer.print("\tBufferName\tSize\tFree(min)\tIn Use(max)").newLine();
    printPool(printer, "Small", pools.small);
    printPool(printer, "Medium", pools.medium);
    printPool(printer, "Big", pools.large);
    const unsigned inUse = socketTable().inUse();
    printer.print("Socket usage: total: ").print(sockets::SocketTable::kSize);
    printer.print(", free: ").print(sockets::SocketTable::kSize - inUse).print(", in use: ").print(inUse).newLine();
}

StackInterface* TargetAdapter::registered(int index) {
    return index >= 0 && static_cast<std::size_t>(index) < mInterfaces.size() ? mInterfaces[index].get() : nullptr;
}

StackInterface* TargetAdapter::started(int index) {
    StackInterface* const interface = registered(index);
    return interface != nullptr && interface->isStarted() ? interface : nullptr;
}

StackInterface* TargetAdapter::usingDhcp(int index) {
    StackInterface* const interface = started(index);
    if (interface == nullptr || !interface->dhcpClient().isRunning()) {
        errno = EMFILE;
        return nullptr;
    }
    return interface;
}

}  // namespace fieldbus::tl::tcpip::adapter
