#include "tovra/fallback/chamberlain.h"

#include <utility>

#include "cmb/hostinfra/file.h"
#include "cmb/hsnwm/messages.h"
#include "cmb/hsnwm/service_factory.h"
#include "cmb/mcs/module_control_service.h"
#include "cmb/syslog/micro_syslog_service.h"
#include "ds/storagehandler/service_factory.h"
#include "fs/wrappers/cal_fs.h"
#include "tovra/board_identity.h"
#include "tovra/build_info.h"
#include "tovra/log.h"
#include "tovra/logic_state.h"

namespace tovra {
namespace {

using namespace std::chrono_literals;

// The channels that an internal peer may not subscribe to, and the only ones that an external peer may.
constexpr std::uint32_t kRouteChannelBlacklist[] = {100, 102, 103, 110, 114, 115, 117, 118, 216, 217, 219, 221,
                                                    222, 224, 225, 226, 227, 229, 230, 231, 232, 233, 234, 235,
                                                    237, 238, 239, 240, 241, 242, 243, 244, 245, 246, 247, 248,
                                                    249, 516, 517, 518, 519, 520, 521, 523, 524, 525, 526};
constexpr std::uint32_t kRouteChannelWhitelist[] = {119, 280};

constexpr std::uint16_t kCoreCount = 1;
constexpr std::uint16_t kJobQueueCapacity = 100;
constexpr cmb::mim::MimChannelRange kDefaultPrivateRange{10010000, 10020000};
constexpr const char* kPrivateRangeFile = "/flash0/mim/mim_private_ranges.bin";
constexpr auto kRouteTimeout = 10s;
constexpr std::uint32_t kRouteTransmissions = 3;
constexpr auto kSubscriberLimit = 1500us;
constexpr unsigned kRouteQueueSize = 320;
// The kernel rounds it up to its timer tick of 10 ms.
constexpr auto kTemporalPeriod = 1ms;

constexpr const char* kManagementStream = "NetworkManagementHsBusMuxStream";
constexpr const char* kMimStream = "MimHsBusMuxStream";
constexpr const char* kManagementComponent = "NetworkManagementHsBusMuxStreamComponent";
constexpr const char* kMimComponent = "MimHsBusMuxStreamComponent";
constexpr const char* kDynamicManifest = "/tmp/dataModels/dynamic/dynamicManifest.lson";

std::set<std::uint32_t> setOf(std::span<const std::uint32_t> channels) {
    return {channels.begin(), channels.end()};
}

void writeDynamicManifest() {
    using namespace cmb::hostinfra::fs;
    CmbPath(CalDirName(kDynamicManifest)).mkdirRecursive();
    CmbFile file(CmbPath(kDynamicManifest), cal::fs::OpenMode::Write);
    file.write(kBuiltInManifest.data(), 1, kBuiltInManifest.size());
    file.close();
}

}  // namespace

TovraChamberlain::TovraChamberlain(cc::syslog::ISyslog& syslog, cal::cpudriver::ExitHandler& exitHandler,
                                   std::unique_ptr<cmb::ams::WatchdogHandler> watchdogHandler,
                                   std::chrono::nanoseconds fallbackTimeout, const Configuration& configuration)
    : mSyslog(syslog),
      mExitHandler(exitHandler),
      mWatchdogHandler(std::move(watchdogHandler)),
      mFallbackTimeout(fallbackTimeout) {
    log("Create Mim");
    createMim();
    log("Create SyslogService");
    mSyslogService = std::make_unique<cmb::MicroSyslogService>("SyslogService", *mMim, mSyslog, mExitHandler);
    log("Create hsbus streams");
    openBusChannel(mManagementBus, "hsbus0", kManagementStream, kManagementComponent);
    openBusChannel(mMimBus, "hsbus7", kMimStream, kMimComponent);
    createTemporalDomain();
    log("Populate StreamStore");
    createServices(configuration);
    beforeLogicReset([this] { letGoOfTheLogic(); });
}

TovraChamberlain::~TovraChamberlain() {
    beforeLogicReset(nullptr);
    if (mStarted) {
        stopServices();
    }
}

// While the logic is configured its blocks do not answer, and an access would stall the core for good; afterwards they
// hold none of the state that the middleware set up. So the middleware stops for the rest of this start.
void TovraChamberlain::letGoOfTheLogic() {
    if (std::exchange(mLetGoOfTheLogic, true)) {
        return;
    }
    log("The logic is to be configured again: the HS bus stops until the next start");
    if (std::exchange(mStarted, false)) {
        stopServices();
    }
    CalHsBusStopDma();
}

void TovraChamberlain::createMim() {
    mCpuDriver = std::make_unique<cal::cpudriver::CpuDriver>(mSyslog.getLogger("CpuDrv"), mExitHandler, kCoreCount,
                                                             kJobQueueCapacity);
    const auto logger = mSyslog.getLogger("mim");
    cmb::loadLocalNodeUid(boardIdentity().nodeUid);
    // A new private range waits for the reset that the host or the user gives.
    const auto noRestart = [](int) {};
    mMim = std::make_unique<cmb::mim::Mim>(
        logger, mCpuDriver->scheduler(), mExitHandler,
        std::make_unique<cmb::mim::MimChannelRangeStorage>(logger, kDefaultPrivateRange, kPrivateRangeFile),
        setOf(kRouteChannelBlacklist), setOf(kRouteChannelWhitelist), cmb::UID_LOCAL_NODE, "mim", kRouteTimeout,
        kRouteTransmissions, kSubscriberLimit, cmb::ams::WatchdogHandler::Watchdog(), noRestart);
}

void TovraChamberlain::openBusChannel(BusChannel& channel, const char* device, const std::string& streamName,
                                      const char* componentName) {
    channel.link = std::make_unique<cmb::hostinfra::link::HSBusLink>(device, CalHsBusOpen(device));
    auto stream = cmb::streams::AsyncHsBusMuxStreamMinCodeFactory::create(streamName, *mMim, mSyslog, *channel.link);
    channel.component = std::make_unique<cmb::temporal::TemporalStreamComponent>(componentName, stream.get());
    mStreamStore.emplace(streamName, std::move(stream));
}

void TovraChamberlain::createTemporalDomain() {
    log("Create Scheduler and Components for temporal");
    mScheduler = std::make_unique<cmb::temporal::TemporalScheduler>(mSyslog.getLogger("TScheduler"));
    mScheduler->CreateExecutionQueue(
        /*id=*/0, cmb::temporal::TQueueState::Enabled, /*period=*/1, /*offset=*/0, /*window=*/0, /*priority=*/0,
        std::vector<cmb::temporal::ITemporalComponent*>{mManagementBus.component.get(), mMimBus.component.get()});

    log("Create Timer run by OSThread to run temporal domain");
    mTemporalTimer = cal::Timer::create("osTimer0", [this](cal::ITimer* timer) {
        const cmb::temporal::QueueSet due = mScheduler->tick();
        timer->ack();
        mScheduler->execute(due);
    });
}

void TovraChamberlain::createServices(const Configuration& configuration) {
    log("Create hsnwm");
    mLocalNodeChannel = mMim->allocChannel("mLocalNodeAdr");
    mTimerProvider = std::make_unique<cmb::async::AsyncTimerProvider>(*mMim);
    cmb::hsnwm::gHsBusDownLinkSpeed = boardIdentity().hsBusDownLinkSpeed;
    mNetworkManagementService = cmb::hsnwm::HsNetworkManagementServiceMinCodeFactory::create(
        kNetworkManagementService, *mMim, mSyslog, mLocalNodeChannel, *mTimerProvider, mStreamStore,
        TryGetConfig(configuration, kNetworkManagementService, kNetworkManagementService));

    log("Create ModuleControlService");
    mModuleControlService = cmb::mcs::ModuleControlServiceMinCodeFactory::create(
        *mMim, mSyslog, mMim->allocChannel("modulecontrolservice channel"), mLocalNodeChannel, *mTimerProvider,
        "ModuleControlService1", kRouteQueueSize, kMimStream, mStreamStore);

    log("Setup dynamicManifest");
    writeDynamicManifest();

    log("Create StorageHandlerService");
    mStorageHandlerService = ds::storagehandler::StorageHandlerServiceMinCodeFactory::create(
        *mMim, mSyslog, mLocalNodeChannel, *mTimerProvider, "StorageHandlerService1");
}

void TovraChamberlain::startServices() {
    log("Start Mim");
    mMim->start();
    // From here on the reactor runs, so the destructor must stop it whatever fails below.
    mStarted = true;
    log("Start SyslogService");
    mSyslogService->start();
    log("Start tScheduler");
    mScheduler->Start();
    log("Start Timer");
    startTemporalTimer();
    log("Populate HsNetworkManagementService");
    mNetworkManagementService->start();
    mProgressChannel = mMim->allocChannel(cmb::hsnwm::kStartupProgressChannel, "startup manager progress ch");
    mMim->ship(mProgressChannel, cmb::mim::UintMessage::make(cmb::hsnwm::kStartupProgressNetwork));
    log("Start ModuleControlService");
    mModuleControlService->start();
    log("Start StorageHandlerService");
    mStorageHandlerService->start();
}

void TovraChamberlain::startTemporalTimer() {
    if (!mTemporalTimer->setMode(cal::ITimer::kPeriodic)) {
        log("failed setting timer mode for timer running temporal domain!");
    }
    if (!mTemporalTimer->setPeriod(kTemporalPeriod)) {
        log("failed setting timer interval for timer running temporal domain!");
    }
    if (!mTemporalTimer->start()) {
        log("failed setting starting timer running temporal domain!");
    }
}

void TovraChamberlain::stopServices() {
    log("stop Mim");
    mMim->stop();
    log("stop SyslogService");
    mSyslogService->stop();
    log("stop tScheduler");
    mScheduler->Stop();
    log("stop Timer");
    if (!mTemporalTimer->stop()) {
        log("failed setting stop timer temporal domain!");
    }
    log("stop HsNetworkManagementService");
    mNetworkManagementService->stop();
    log("stop ModuleControlService");
    mModuleControlService->stop();
    log("stop StorageHandlerService");
    mStorageHandlerService->stop();
}

}  // namespace tovra
