#include "ds/storagehandler/dispatcher.h"

#include "ds/storagehandler/listing.h"

namespace ds::storagehandler {

Dispatcher::Dispatcher(std::string serviceName, const Stores& stores, OperatingData& operatingData, cmb::mim::IMim& mim,
                       const Collaborators& collaborators, ReportLookup reports)
    : mServiceName(std::move(serviceName)),
      mStores(stores),
      mWriter(stores),
      mReader(stores, std::move(reports)),
      mFlashEraser(stores, mim, collaborators),
      mEepromEraser(stores, operatingData) {}

Response Dispatcher::processRequest(const Request& request) {
    if (request.functionCode == GENERIC_STATE_QUERY_REQUEST) {
        mStores.log.makeLine2() << "Status Query Current Status:" << static_cast<unsigned>(state());
        return {GENERIC_STATE_QUERY_RESPONSE, static_cast<ReturnCode>(state())};
    }
    mTransferBegun = hasOpenFile();
    std::optional<Response> accepted = dispatch(request);
    Response response = accepted ? std::move(*accepted) : errorResponse();
    const bool closes =
        request.functionCode == CLOSE_FILE_WRITE_REQUEST || request.functionCode == CLOSE_FILE_READ_REQUEST;
    if (closes || isError(response.returnCode)) {
        returnToPreviousState();
    }
    return response;
}

void Dispatcher::timeOut() {
    if (state() == ServiceState::Writing) {
        mStores.log.makeLine5() << (mTransferBegun ? "Write: timed out waiting for next message after write."
                                                   : "Write: timed out waiting for next message after File Open.");
    } else {
        mStores.log.makeLine4() << (mTransferBegun ? "Read: timed out waiting for next message after Read."
                                                   : "Read: timed out waiting for next message after File Open.");
    }
    returnToPreviousState();
}

void Dispatcher::reset() {
    mPreviousState = ServiceState::Idle;
    returnToPreviousState();
}

bool Dispatcher::hasOpenFile() const {
    return state() == ServiceState::Writing || state() == ServiceState::IdleReading ||
           state() == ServiceState::UpdatableReading;
}

std::optional<Response> Dispatcher::dispatch(const Request& request) {
    switch (state()) {
        case ServiceState::Idle: return idleStateHandler(request);
        case ServiceState::Updatable: return updatableStateHandler(request);
        case ServiceState::IdleReading:
        case ServiceState::UpdatableReading: return readingStateHandler(request);
        case ServiceState::Writing: return writingStateHandler(request);
        case ServiceState::Updated: break;
    }
    return request.functionCode == PREPARE_REQUEST ? std::optional(prepare()) : std::nullopt;
}

std::optional<Response> Dispatcher::idleStateHandler(const Request& request) {
    switch (request.functionCode) {
        case PREPARE_REQUEST: return prepare();
        case OPEN_FILE_READ_REQUEST:
            mCurrentState = state() == ServiceState::Idle ? ServiceState::IdleReading : ServiceState::UpdatableReading;
            return mReader.openFileForRead(request);
        case LIST_REQUEST: return list(mStores, mServiceName, request);
        default: return std::nullopt;
    }
}

std::optional<Response> Dispatcher::updatableStateHandler(const Request& request) {
    switch (request.functionCode) {
        case FINALIZE_REQUEST:
            mCurrentState = ServiceState::Updated;
            mStores.log.makeLine2() << "Entered Updated State.";
            return Response(FINALIZE_RESPONSE, RC_POSTPONED_REBOOT_REQUIRED);
        case OPEN_FILE_WRITE_REQUEST: mCurrentState = ServiceState::Writing; return mWriter.openFileForWrite(request);
        case ERASE_REQUEST: return erase(request);
        case FORMAT_REQUEST: return mEepromEraser.format(request);
        case FORMAT_PARTITION_REQUEST: return mEepromEraser.formatPartition(request);
        default: return idleStateHandler(request);
    }
}

std::optional<Response> Dispatcher::readingStateHandler(const Request& request) {
    switch (request.functionCode) {
        case NEXT_READ_REQUEST: return mReader.read(request);
        case CLOSE_FILE_READ_REQUEST: return mReader.closeFileForRead(request);
        default: return std::nullopt;
    }
}

std::optional<Response> Dispatcher::writingStateHandler(const Request& request) {
    switch (request.functionCode) {
        case NEXT_WRITE_REQUEST: return mWriter.write(request);
        case CLOSE_FILE_WRITE_REQUEST: return mWriter.closeFileForWrite(request);
        default: return std::nullopt;
    }
}

Response Dispatcher::prepare() {
    mCurrentState = mPreviousState = ServiceState::Updatable;
    mStores.log.makeLine2() << "Entered Updatable State.";
    return {PREPARE_RESPONSE, RC_OK};
}

Response Dispatcher::erase(const Request& request) {
    mStores.log.makeLine2() << "Erasing FPI " << request.fpi << " FileIndex " << unsigned{request.fileIndex};
    return {ERASE_RESPONSE, EepromEraser::handles(request.fpi) ? mEepromEraser.erase(request.fpi, request.fileIndex)
                                                               : mFlashEraser.erase(request.fpi, request.fileIndex)};
}

Response Dispatcher::errorResponse() const {
    mStores.log.makeLine5() << "Error: unexpected function code, sending error response.";
    return {PROTOCOL_ERROR_RESPONSE, RC_ERROR_UNEXPECTED_REQUEST_IN_CURRENT_STATE};
}

void Dispatcher::returnToPreviousState() {
    mWriter.abandon();
    mReader.abandon();
    mCurrentState = mPreviousState;
}

}  // namespace ds::storagehandler
