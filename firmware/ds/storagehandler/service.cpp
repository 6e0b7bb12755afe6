#include "ds/storagehandler/service.h"

#include "cc/text.h"
#include "cmb/mcs/node_messages.h"

namespace ds::storagehandler {
namespace {

using operatingdata::NVMOperation;

constexpr std::chrono::milliseconds kOperationTimeout{15000};
constexpr std::chrono::milliseconds kKeepAlivePeriod{1000};

void requireBothOrNeither(const Collaborators& given) {
    if (!given.dataModelAccess != !given.nodeMappingHelper) {
        throw std::invalid_argument(cc::concat("StorageHandlerService(dataModelAccess(", given.dataModelAccess.get(),
                                               "), nodeMappingHelper (", given.nodeMappingHelper.get(),
                                               ")) must both be nullptr or both set!"));
    }
}

}  // namespace

StorageHandlerService::StorageHandlerService(std::string name, cmb::mim::IMim& mim,
                                             const cmb::mim::ChannelPtr& managementChannel,
                                             cmb::async::IAsyncTimerProvider& timers, Parts parts)
    : ServiceBase(std::move(name), mim),
      mParts(std::move(parts)),
      mStores{*mParts.logger, *mParts.eeprom, *mParts.files, *mParts.fileSystem, mParts.volumes},
      mOperatingData(mParts.logger, *mParts.eeprom),
      mDispatcher(getName(), mStores, mOperatingData, mim, mParts.collaborators,
                  [this](std::uint8_t index) { return reportFor(index); }),
      mServiceChannel(mim.allocChannel("Thick SH Service Channel")),
      mOperationTimer(timers.create("StorageHandlerComplexOpTimer", [this] { enqueue(TimeOut{mGeneration}); })),
      mKeepAliveTimer(timers.create("StorageHandlerKeepAliveTimer", [this] { sendKeepAlive(); })) {
    requireBothOrNeither(mParts.collaborators);
    mim.registerMessage<cmb::nms::MsgNodeData>();
    mim.registerMessage<Request>();
    mim.registerMessage<Response>();
    mim.registerMessage<MsgRequestStorageHandlerServiceState>();
    mim.registerMessage<MsgStorageHandlerServiceState>();
    mim.registerMessage<NVMOperation>();
    mim.registerMessage<operatingdata::NVMOperationResponse>();
    listen(managementChannel);
}

StorageHandlerService::~StorageHandlerService() {
    try {
        if (mRunning) {
            StorageHandlerService::onStop();
        }
    } catch (const std::exception& error) {
        log().makeLine5() << "~StorageHandlerService() threw!: " << error.what();
    } catch (...) {
        log().makeLine5() << "~StorageHandlerService() threw!: none std::exception";
    }
}

void StorageHandlerService::onStart() {
    mParts.startLogger->makeLine2() << getName() << " Is ready";
    if (mRunning) {
        return;
    }
    log().makeLine1() << getName() << "::onStart()";
    try {
        mParts.eeprom->initPartitions(false);
    } catch (const std::exception& error) {
        // A release can be installed without the EEPROM.
        log().makeLine5() << error.what();
    }
    if (mParts.eeprom->partitions().empty()) {
        log().makeLine5() << "No partitions found on device " << mParts.eeprom->name();
    }
    mOperatingData.reopen();
    for (const std::string& folder :
         {mStores.volumes.customization(), mStores.volumes.options(), mStores.volumes.customApplications()}) {
        mParts.fileSystem->PalCreateDirectory(folder);
    }

    // The stores are the worker's from here on.
    mRunning = true;
    mWorker = cmb::hostinfra::Thread(mParts.logger, {getName() + " Worker Thread", cmb::hostinfra::kPriorityWorker},
                                     [this] { work(); });
    if (IFileBackup* backup = mParts.collaborators.fileBackup.get()) {
        mBackupJob = cmb::async::startBackgroundJob(
            mParts.logger, [backup] { backup->run(); }, "StorageHandlerService::onStart");
    }
}

void StorageHandlerService::onStop() {
    log().makeLine1() << getName() << "::onStop()";
    mRunning = false;
    if (mWorker.joinable()) {
        mWorkCount.signal();
        mWorker.join();
    }
}

void StorageHandlerService::listen(const cmb::mim::ChannelPtr& managementChannel) {
    const auto add = [this]<typename T>(const cmb::mim::ChannelPtr& channel,
                                        void (StorageHandlerService::*handler)(const T&)) {
        mSubscribers.push_back(
            getMim().listen<T>(channel, [this, handler](const T& message) { (this->*handler)(message); }));
    };
    const auto queueCopy = [this](const auto& message) { enqueueFromHost(message); };
    mSubscribers.push_back(getMim().listen<Request>(mServiceChannel, queueCopy));
    mSubscribers.push_back(getMim().listen<NVMOperation>(mServiceChannel, queueCopy));
    add(managementChannel, &StorageHandlerService::answerOnManagementChannel);
    add(managementChannel, &StorageHandlerService::registerReport);
    add(managementChannel, &StorageHandlerService::addStateSubscriber);
}

void StorageHandlerService::enqueue(Work work) {
    const std::lock_guard lock(mQueueMutex);
    mQueue.push_back(std::move(work));
    mWorkCount.signal();
}

void StorageHandlerService::enqueueFromHost(const Request& request) {
    if (hasRoom()) {
        enqueue(request);
        return;
    }
    mRefusals.note(log(), cc::syslog::kLevelWarning)
        << "Too many requests waiting, refusing " << to_string(request.functionCode);
    reply(request.replyCh, {PROTOCOL_ERROR_RESPONSE, RC_ERROR_ACTION_FAILED});
}

void StorageHandlerService::enqueueFromHost(const NVMOperation& operation) {
    if (hasRoom()) {
        enqueue(operation);
        return;
    }
    mRefusals.note(log(), cc::syslog::kLevelWarning) << "Too many requests waiting, refusing an operating data request";
    ship(allocChannel(operation.replyCh, ""),
         operatingdata::NVMOperationResponse::failure(operatingdata::NVMOperationResult::ErrorCode::Other,
                                                      "Too many requests waiting"));
}

// Only the reactor adds what hosts send, so the room that it finds stays free until it has added one.
bool StorageHandlerService::hasRoom() {
    const std::lock_guard lock(mQueueMutex);
    return mQueue.size() < kWaitingRequests;
}

void StorageHandlerService::answerOnManagementChannel(const Request& request) {
    log().makeLine1() << "SHS Mgmt subscriber: received Request with FC: " << to_string(request.functionCode);
    if (request.functionCode != SERVICE_CHANNEL_REQUEST) {
        log().makeLine5() << "Error: request received in wrong channel";
        reply(request.replyCh, {PROTOCOL_ERROR_RESPONSE, RC_ERROR_REQUEST_IN_WRONG_CHANNEL});
        return;
    }
    log().makeLine2() << "Service Channel: " << mServiceChannel->id();
    Response response(SERVICE_CHANNEL_RESPONSE, RC_OK);
    response.serviceChannel = mServiceChannel->id();
    reply(request.replyCh, std::move(response));
}

void StorageHandlerService::registerReport(const RegisterCallback& registration) {
    log().makeLine1() << "SHS Mgmt subscriber: RegisterCallback with FPI " << registration.fpi << " and index "
                      << static_cast<char>(registration.index);
    const std::lock_guard lock(mQueueMutex);
    mReports[registration.index] = registration.callback;
}

void StorageHandlerService::addStateSubscriber(const MsgRequestStorageHandlerServiceState& request) {
    log().makeLine1() << "SHS Mgmt subscriber: " << request.str();
    const cmb::mim::ChannelPtr channel = allocChannel(request.replyCh, "");
    const std::lock_guard lock(mQueueMutex);
    std::erase_if(mStateSubscribers, [](const auto& subscriber) { return subscriber.expired(); });
    mStateSubscribers.push_back(channel);
    ship(channel, MsgStorageHandlerServiceState::make(mDispatcher.state()));
}

void StorageHandlerService::sendKeepAlive() {
    try {
        reply(mKeepAliveChannel, {mKeepAliveCode, RC_PROGRESS_0});
        log().makeLine0() << "Keepalive sent";
    } catch (const std::exception& error) {
        // The host chose the channel, and an exception that leaves a timer is fatal.
        log().makeLine4() << "Keepalive not sent: " << error.what();
    }
}

void StorageHandlerService::work() {
    while (mRunning) {
        try {
            if (const std::optional<Work> next = takeWork()) {
                std::visit([this](const auto& item) { handle(item); }, *next);
            }
        } catch (const std::exception& error) {
            log().makeLine5() << "Exception occured in StorageHandlerService Worker thread: " << error.what();
            log().makeLine5() << "Unable to send response so the caller has to timeout.";
            reset();
        }
    }
}

std::optional<StorageHandlerService::Work> StorageHandlerService::takeWork() {
    mWorkCount.wait();
    const std::lock_guard lock(mQueueMutex);
    if (mQueue.empty()) {
        return std::nullopt;
    }
    Work next = std::move(mQueue.front());
    mQueue.pop_front();
    return next;
}

void StorageHandlerService::handle(const Request& request) {
    try {
        const ServiceState before = mDispatcher.state();
        processRequest(request);
        publish(before);
    } catch (const std::exception& error) {
        log().makeLine5()
            << "Exception occured in StorageHandlerService Worker thread while processing FileHelper request: "
            << error.what();
        reset();
        reply(request.replyCh, {PROTOCOL_ERROR_RESPONSE, RC_ERROR_ACTION_FAILED});
    }
}

void StorageHandlerService::handle(const NVMOperation& operation) {
    ship(allocChannel(operation.replyCh, ""), mOperatingData.run(operation));
}

void StorageHandlerService::handle(TimeOut timeOut) {
    if (timeOut.generation == mGeneration) {
        const ServiceState before = mDispatcher.state();
        mDispatcher.timeOut();
        publish(before);
    }
}

void StorageHandlerService::processRequest(const Request& request) {
    // Asking for the state does not keep a file open.
    const bool advancesTransfer = request.functionCode != GENERIC_STATE_QUERY_REQUEST;
    if (advancesTransfer) {
        cancelTimeOut();
    }
    mKeepAliveChannel = request.replyCh;
    mKeepAliveCode = responseTo(request.functionCode);
    mKeepAliveTimer->start(kKeepAlivePeriod, kKeepAlivePeriod);
    Response response = mDispatcher.processRequest(request);
    mKeepAliveTimer->stop();
    if (advancesTransfer && mDispatcher.hasOpenFile()) {
        mOperationTimer->start(kOperationTimeout);
    }
    log().makeLine0() << "response sent: " << to_string(response.functionCode) << ":" << to_string(response.returnCode);
    reply(request.replyCh, std::move(response));
}

void StorageHandlerService::cancelTimeOut() {
    mOperationTimer->stop();
    ++mGeneration;
}

// The worker passes the state that it found, so a change is told when the request after it has been answered.
void StorageHandlerService::publish(ServiceState state) {
    if (std::exchange(mPublishedState, state) == state) {
        return;
    }
    const std::lock_guard lock(mQueueMutex);
    for (const auto& subscriber : mStateSubscribers) {
        if (const cmb::mim::ChannelPtr channel = subscriber.lock()) {
            ship(channel, MsgStorageHandlerServiceState::make(state));
        }
    }
}

void StorageHandlerService::reset() {
    log().makeLine5() << "Resetting StorageHandlerService state";
    mKeepAliveTimer->stop();
    cancelTimeOut();
    mDispatcher.reset();
    mPublishedState.reset();
}

ReportCallback StorageHandlerService::reportFor(std::uint8_t index) {
    const std::lock_guard lock(mQueueMutex);
    const auto report = mReports.find(index);
    return report != mReports.end() ? report->second : nullptr;
}

void StorageHandlerService::reply(std::uint32_t channel, Response response) {
    ship(allocChannel(channel, ""), std::make_unique<Response>(std::move(response)));
}

}  // namespace ds::storagehandler
