#include "cmb/hsnwm/service.h"

#include "cmb/async/guarded.h"

namespace cmb::hsnwm {

HsNetworkManagementService::HsNetworkManagementService(mim::IMim& mim, LoggerPtr logger,
                                                       const mim::ChannelPtr& brokerChannel,
                                                       std::unique_ptr<Network> network)
    : ServiceBase("hsNetworkManagerService", mim),
      mLogger(std::move(logger)),
      mNetwork(std::move(network)),
      mServiceChannel(mim.allocChannel("network service ch")),
      mManager(mim, mLogger, mServiceChannel, *mNetwork),
      mServiceServer("HsNetworkManagementService", mim, mLogger, brokerChannel->id(), mServiceChannel->id(),
                     MsgNetworkServiceRequest(), MsgNetworkServiceChannel()),
      mProbeServer("HsNetworkManagementServiceHack", mim, mLogger, kNetworkPublicChannel, kNetworkPublicChannel,
                   mim::MsgServiceRequest<void>(), mim::MsgServiceChannel<void>()),
      mProgressSubscriber(mim.listen<mim::UintMessage>(
          mim.allocChannel(kStartupProgressChannel, ""), [this](const mim::UintMessage& progress) {
              async::runGuarded(*mLogger, "HsNetworkManagementService: ", [&] { onStartupProgress(progress); });
          })) {}

void HsNetworkManagementService::onStart() {
    mLogger->makeLine1() << getName() << "::start() called.";
    {
        const std::lock_guard lock(mMutex);
        mStarted = true;
        startNetworkIfDue();
    }
    mServiceServer.setReady();
    mProbeServer.setReady();
}

void HsNetworkManagementService::onStop() {
    mLogger->makeLine1() << getName() << "::stop() called.";
    const std::lock_guard lock(mMutex);
    for (NetworkManagementProtocol* protocol : mNetwork->protocols()) {
        protocol->stop();
    }
    mStarted = false;
    mNetworkRunning = false;
}

void HsNetworkManagementService::onStartupProgress(const mim::UintMessage& progress) {
    if (progress.value == kStartupProgressNetwork) {
        const std::lock_guard lock(mMutex);
        mStartupReached = true;
        startNetworkIfDue();
    }
}

void HsNetworkManagementService::startNetworkIfDue() {
    // Starting again would wipe the routes of a node that has no reason to ask for FIDs again.
    if (!mStarted || !mStartupReached || mNetworkRunning) {
        return;
    }
    mManager.start();
    mNetworkRunning = true;
    for (NetworkManagementProtocol* protocol : mNetwork->protocols()) {
        protocol->start();
    }
}

}  // namespace cmb::hsnwm
