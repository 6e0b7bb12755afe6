#include <stdexcept>

#include "cmb/mcs/module_control_service.h"

namespace cmb::mcs {

std::unique_ptr<async::IService> ModuleControlServiceMinCodeFactory::create(
    mim::IMim& mim, cc::syslog::ISyslog& syslog, const mim::ChannelPtr& moduleControlServiceCh,
    const mim::ChannelPtr& localNodeAdr, async::IAsyncTimerProvider& timers, const std::string& name,
    unsigned maxQueueSize, const std::string& muxStreamName, streams::StreamStore& streamStore) {
    if (!streamStore.contains(muxStreamName)) {
        throw std::invalid_argument("ModuleControlServiceFactory::create \"" + muxStreamName +
                                    "\" not found in streamstore!");
    }
    auto follower = std::make_unique<HostDelegationFollower>(
        mim, syslog, syslog.getLogger("HDFollower"), UID_LOCAL_NODE, localNodeAdr, moduleControlServiceCh,
        std::make_unique<MimRouteStreamFactory>(mim, syslog, streamStore, muxStreamName, maxQueueSize),
        std::map<Uid, cc::syslog::Level>(), hsnwm::NodeRole::Master);
    return std::make_unique<ModuleControlService>(mim, UID_LOCAL_NODE, syslog.getLogger(name), moduleControlServiceCh,
                                                  localNodeAdr, timers, std::move(follower), nullptr, name);
}

}  // namespace cmb::mcs
