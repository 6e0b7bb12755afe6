// The storage handler's state machine (docs/storage-protocol.md). It has no thread and no timer: one thread calls it,
// and any may read the state. A file is open only in a reading or writing state, however that state is left.
#pragma once

#include <atomic>

#include "ds/storagehandler/eeprom_eraser.h"
#include "ds/storagehandler/file_reader.h"
#include "ds/storagehandler/file_writer.h"
#include "ds/storagehandler/flash_eraser.h"

namespace ds::storagehandler {

class Dispatcher {
public:
    Dispatcher(std::string serviceName, const Stores& stores, OperatingData& operatingData, cmb::mim::IMim& mim,
               const Collaborators& collaborators, ReportLookup reports);

    // After an exception the caller must `reset`.
    [[nodiscard]] Response processRequest(const Request& request);

    // The host has not gone on with the open file.
    void timeOut();

    // Back to Idle, as if the node had never been prepared.
    void reset();

    [[nodiscard]] ServiceState state() const { return mCurrentState; }
    [[nodiscard]] bool hasOpenFile() const;

private:
    std::optional<Response> dispatch(const Request& request);
    std::optional<Response> idleStateHandler(const Request& request);
    std::optional<Response> updatableStateHandler(const Request& request);
    std::optional<Response> readingStateHandler(const Request& request);
    std::optional<Response> writingStateHandler(const Request& request);
    Response prepare();
    Response erase(const Request& request);
    Response errorResponse() const;
    void returnToPreviousState();

    std::string mServiceName;
    const Stores& mStores;
    FileWriter mWriter;
    FileReader mReader;
    FlashEraser mFlashEraser;
    EepromEraser mEepromEraser;
    std::atomic<ServiceState> mCurrentState = ServiceState::Idle;
    // Idle until the host has prepared the node, Updatable from then on.
    ServiceState mPreviousState = ServiceState::Idle;
    // Whether the open file has seen a chunk.
    bool mTransferBegun = false;
};

}  // namespace ds::storagehandler
