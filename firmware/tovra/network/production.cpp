#include "tovra/network/production.h"

#include "libzelt/comm/remote_boot.h"
#include "libzelt/core/debug.h"
#include "soc/gpio.h"
#include "tovra/bitstream_loader.h"
#include "tovra/image_loader.h"
#include "tovra/log.h"
#include "tovra/network/beacon_listener.h"
#include "tovra/network/ethernet_link.h"
#include "tovra/network/networking_thread.h"

namespace tovra {
namespace {

using fieldbus::tl::tcpip::facade::TcpIpStack;

// Low in production.
constexpr soc::GpioPin kProductionPin(46);
constexpr std::int32_t kBeaconPollMs = 500;

bool loadFromAnnouncedServer(zelt::storage& keyStore, void*& entry) {
    const BootServerBeaconListener listener;
    log("Starting to listen for bootserver beacon");
    while (!listener.received()) {
        if (listener.failed()) {
            return false;
        }
        threadSleep(kBeaconPollMs);
    }
    log("Finished listening");
    log("Boot from network address %s:%d", listener.serverAddress().c_str(), listener.port());
    return zelt::remote_boot(keyStore, listener.serverAddress().c_str(), listener.port(), &entry, PcapLoadBitstream);
}

}  // namespace

// Whatever a peer provokes must leave the flash its turn, so nothing is thrown from here.
bool loadFromNetwork(TcpIpStack& stack, zelt::storage& keyStore, void*& entry) {
    entry = nullptr;
    if (!clearLogicOfEarlierAttempt()) {
        return false;
    }
    log("Setting up networking...");
    NetworkingThread networking(stack);
    try {
        networking.startAndWaitTillInitialized(FallbackReason::None);
    } catch (const std::exception& error) {
        log("Exception from networking thread startup! %s", error.what());
        return false;
    }
    try {
        return loadFromAnnouncedServer(keyStore, entry);
    } catch (const std::exception& error) {
        log("Exception occured in zelt::remote_boot\n\t(%s)\r\n", error.what());
        return false;
    }
}

namespace {

// Null unless a firmware has been loaded. The network is stopped in either case.
const void* loadFromAnyMedium(TcpIpStack& stack, zelt::storage& keyStore) {
    void* entry = nullptr;
    const bool served = loadFromNetwork(stack, keyStore, entry);
    stopTcpIpStack(stack);
    return served || loadImagesFromFlash(keyStore, entry) ? entry : nullptr;
}

}  // namespace

void handleProduction(cc::syslog::ISyslog& syslog, zelt::storage& keyStore) {
    if (kProductionPin.read() && !zelt::debug("netboot")) {
        return;
    }
    TcpIpStack stack("X0", syslog.getLogger());
    startEthLink(stack);
    log("Production Test Boot Activated");
    for (;;) {
        if (const void* entry = loadFromAnyMedium(stack, keyStore); acceptEntry(entry)) {
            startFirmware(entry);
        }
        log("Unable to boot from any media! Retrying.\r\n\r\n");
        startEthLink(stack);
    }
}

}  // namespace tovra
