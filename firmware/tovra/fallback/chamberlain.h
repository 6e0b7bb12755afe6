// Builds, owns, starts and stops the middleware of fallback mode. There is one in a boot, and one task uses it.
#pragma once

#include "cal/cpudriver/cpu_driver.h"
#include "cal/timer/timer.h"
#include "cmb/async/service.h"
#include "cmb/hostinfra/link/hs_bus_link.h"
#include "cmb/mim/mim.h"
#include "cmb/streams/async_hs_bus_mux_stream.h"
#include "cmb/temporal/temporal_scheduler.h"
#include "tovra/fallback/configuration.h"

namespace tovra {

class TovraChamberlain {
public:
    // Passes on whatever its parts throw.
    TovraChamberlain(cc::syslog::ISyslog& syslog, cal::cpudriver::ExitHandler& exitHandler,
                     std::unique_ptr<cmb::ams::WatchdogHandler> watchdogHandler,
                     std::chrono::nanoseconds fallbackTimeout, const Configuration& configuration);
    ~TovraChamberlain();

    void startServices();
    [[nodiscard]] bool isStarted() const { return mStarted; }

    // Gives 0 after the time-out. Once a host has begun to write it waits for good: the host resets the board.
    int startFallbackMode();

private:
    // A DMA channel of the bus, and what the scheduler polls it through.
    struct BusChannel {
        std::unique_ptr<cmb::hostinfra::link::HSBusLink> link;
        std::unique_ptr<cmb::temporal::TemporalStreamComponent> component;
    };

    void createMim();
    void openBusChannel(BusChannel& channel, const char* device, const std::string& streamName,
                        const char* componentName);
    void createTemporalDomain();
    void createServices(const Configuration& configuration);
    void startTemporalTimer();
    void stopServices();
    // From the construction on, right before each reset of the logic in which the HS bus lies: the middleware stops
    // for good.
    void letGoOfTheLogic();

    bool mStarted = false;
    bool mLetGoOfTheLogic = false;
    cc::syslog::ISyslog& mSyslog;
    cal::cpudriver::ExitHandler& mExitHandler;
    std::unique_ptr<cmb::ams::WatchdogHandler> mWatchdogHandler;
    std::chrono::nanoseconds mFallbackTimeout;

    // Each of these may refer to those before it.
    std::unique_ptr<cal::cpudriver::CpuDriver> mCpuDriver;
    BusChannel mManagementBus;
    BusChannel mMimBus;
    std::unique_ptr<cmb::mim::Mim> mMim;
    cmb::streams::StreamStore mStreamStore;
    std::unique_ptr<cmb::async::IService> mSyslogService;
    std::unique_ptr<cmb::temporal::TemporalScheduler> mScheduler;
    std::unique_ptr<cal::ITimer> mTemporalTimer;
    cmb::mim::ChannelPtr mLocalNodeChannel;
    std::unique_ptr<cmb::async::AsyncTimerProvider> mTimerProvider;
    std::unique_ptr<cmb::async::IService> mNetworkManagementService;
    cmb::mim::ChannelPtr mProgressChannel;
    std::unique_ptr<cmb::async::IService> mModuleControlService;
    std::unique_ptr<cmb::async::IService> mStorageHandlerService;
};

}  // namespace tovra
