// The service that owns a node's network management. The network runs while the service is started, once start-up has
// reported `kStartupProgressNetwork`; the two may come in either order.
#pragma once

#include "cmb/async/service.h"
#include "cmb/hostinfra/mutex.h"
#include "cmb/hsnwm/manager/network_manager.h"
#include "cmb/mim/availability_server.h"

namespace cmb::hsnwm {

class HsNetworkManagementService final : public async::ServiceBase {
public:
    HsNetworkManagementService(mim::IMim& mim, LoggerPtr logger, const mim::ChannelPtr& brokerChannel,
                               std::unique_ptr<Network> network);

private:
    void onStart() override;
    void onStop() override;
    void onStartupProgress(const mim::UintMessage& progress);
    void startNetworkIfDue();

    LoggerPtr mLogger;
    std::unique_ptr<Network> mNetwork;
    mim::ChannelPtr mServiceChannel;
    NetworkManager mManager;
    mim::AvailabilityNegotiationServer mServiceServer;
    mim::AvailabilityNegotiationServer mProbeServer;

    hostinfra::Mutex mMutex{"HsNetworkManagementService::mMutex"};
    bool mStarted = false;
    bool mStartupReached = false;
    bool mNetworkRunning = false;
    std::unique_ptr<mim::ISubscriber> mProgressSubscriber;
};

}  // namespace cmb::hsnwm
