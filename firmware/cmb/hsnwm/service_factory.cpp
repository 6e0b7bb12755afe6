#include "cmb/hsnwm/service_factory.h"

#include "cmb/hsnwm/service.h"
#include "cmb/hsnwm/service_settings.h"
#include "cmb/streams/async_hs_bus_mux_stream.h"

namespace cmb::hsnwm {
namespace {

NodeHardware openHardware(const std::vector<PortSettings>& portSettings, cc::syslog::ILogger& logger) {
    std::vector<std::unique_ptr<IHsBusPort>> ports;
    for (const PortSettings& settings : portSettings) {
        ports.push_back(std::make_unique<HsBusPort>(logger, settings, gHsBusDownLinkSpeed));
    }
    NodeHardware hardware;
    hardware.hsBusSwitch = std::make_unique<HsBusSwitch>();
    checkHsBusBridge();
    hardware.ports = std::make_unique<PortControl>(std::move(ports));
    hardware.time = std::make_unique<HsNetworkTime>();
    return hardware;
}

void checkMuxStream(const std::string& key, const std::string& name, const streams::StreamStore& store) {
    if (!store.contains(key)) {
        throw std::invalid_argument(name + "'" + key + "' not found in stream store.");
    }
    if (dynamic_cast<streams::IAsyncHsBusMuxStream*>(store.at(key).get()) == nullptr) {
        throw std::invalid_argument(name + "Invalid '" + key + "' object in stream store.");
    }
}

}  // namespace

std::unique_ptr<async::IService> HsNetworkManagementServiceMinCodeFactory::create(
    const std::string& name, mim::IMim& mim, cc::syslog::ISyslog& syslog, const mim::ChannelPtr& brokerChannel,
    async::IAsyncTimerProvider& timers, streams::StreamStore& streamStore, const config::IArgumentElement& config) {
    const LoggerPtr logger = syslog.getLogger(name);
    const ServiceSettings settings = ServiceSettings::parse(name, config);
    checkMuxStream(settings.muxStreamName, name, streamStore);

    const ProtocolContext context{mim,    syslog,        timers,        streamStore, settings.muxStreamName,
                                  logger, settings.role, UID_LOCAL_NODE};
    auto network = std::make_unique<Network>(
        context, openHardware(settings.ports, *logger),
        LocalFidStore(logger, settings.privateRequirements, settings.sharedRequirements, settings.multiPurposeFlags));
    return std::make_unique<HsNetworkManagementService>(mim, logger, brokerChannel, std::move(network));
}

}  // namespace cmb::hsnwm
