// The middleware service through which a host lists, reads, writes and erases files (docs/storage-protocol.md).
//
// The management channel is answered at once, on the reactor. What arrives on the service channel is only queued
// there, and a worker handles it in order, so that flash and EEPROM never hold up the middleware.
#pragma once

#include <deque>
#include <map>
#include <variant>

#include "cc/syslog/drop_report.h"
#include "cmb/async/async_timer.h"
#include "cmb/async/background_job.h"
#include "cmb/async/service.h"
#include "cmb/hostinfra/mutex.h"
#include "cmb/hostinfra/semaphore.h"
#include "ds/storagehandler/dispatcher.h"
#include "soc/global_timer.h"

namespace ds::storagehandler {

class StorageHandlerService final : public cmb::async::ServiceBase {
public:
    struct Parts {
        std::shared_ptr<cc::syslog::ILogger> logger;
        // For the line that says that the service is ready.
        std::shared_ptr<cc::syslog::ILogger> startLogger;
        std::unique_ptr<cal::IEeprom> eeprom;
        std::unique_ptr<filesystem::IFileSystem> fileSystem;
        std::shared_ptr<ICalFSFacade> files;
        Volumes volumes{};
        Collaborators collaborators{};
    };

    // Throws std::invalid_argument for a data-model access without a node-mapping helper, or the other way round.
    StorageHandlerService(std::string name, cmb::mim::IMim& mim, const cmb::mim::ChannelPtr& managementChannel,
                          cmb::async::IAsyncTimerProvider& timers, Parts parts);
    ~StorageHandlerService() override;

private:
    // No message, so that no host can send one. It counts only while `generation` is the current one.
    struct TimeOut {
        std::uint32_t generation;
    };
    using Work = std::variant<Request, operatingdata::NVMOperation, TimeOut>;

    // A host waits for each answer, so a few are plenty. Beyond them the bus could fill the heap while a long erase
    // holds the worker up.
    static constexpr std::size_t kWaitingRequests = 16;

    void onStart() override;
    void onStop() override;

    // On the reactor.
    void listen(const cmb::mim::ChannelPtr& managementChannel);
    void enqueue(Work work);
    // Refuses at once what finds the queue full.
    void enqueueFromHost(const Request& request);
    void enqueueFromHost(const operatingdata::NVMOperation& operation);
    [[nodiscard]] bool hasRoom();
    void answerOnManagementChannel(const Request& request);
    void registerReport(const RegisterCallback& registration);
    void addStateSubscriber(const MsgRequestStorageHandlerServiceState& request);
    void sendKeepAlive();

    // On the worker.
    void work();
    std::optional<Work> takeWork();
    void handle(const Request& request);
    void handle(const operatingdata::NVMOperation& operation);
    void handle(TimeOut timeOut);
    void processRequest(const Request& request);
    void cancelTimeOut();
    void publish(ServiceState state);
    void reset();
    ReportCallback reportFor(std::uint8_t index);

    void reply(std::uint32_t channel, Response response);
    [[nodiscard]] cc::syslog::ILogger& log() const { return *mParts.logger; }

    Parts mParts;
    Stores mStores;
    OperatingData mOperatingData;
    Dispatcher mDispatcher;
    cmb::mim::ChannelPtr mServiceChannel;

    // Guards the three members after it.
    cmb::hostinfra::Mutex mQueueMutex{"StorageHandlerService::mQueueMutex"};
    std::deque<Work> mQueue;
    std::vector<std::weak_ptr<cmb::mim::MimChannel>> mStateSubscribers;
    std::map<std::uint8_t, ReportCallback> mReports;

    cmb::hostinfra::Semaphore mWorkCount{1, "StorageHandlerService"};
    std::atomic<bool> mRunning = false;
    std::optional<ServiceState> mPublishedState;
    // Requests refused for want of room; a host that floods the queue would otherwise flood the log. Reactor only.
    cc::syslog::DropReport mRefusals{soc::uptime};

    // The worker changes these only while the timer that reads them is stopped.
    std::uint32_t mGeneration = 0;
    std::uint32_t mKeepAliveChannel = 0;
    FunctionCode mKeepAliveCode{};

    std::unique_ptr<cmb::async::IAsyncTimer> mOperationTimer;
    std::unique_ptr<cmb::async::IAsyncTimer> mKeepAliveTimer;
    std::vector<std::unique_ptr<cmb::mim::ISubscriber>> mSubscribers;
    cmb::async::BackgroundJobResult<void> mBackupJob;
    cmb::hostinfra::Thread mWorker;
};

}  // namespace ds::storagehandler
