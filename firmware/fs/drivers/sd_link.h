// The conversation with one SD card: its commands, its status, retries and waiting. All but send() throw Failure:
// kNoDevice when the card has gone, kTimedOut when it stays silent or busy, and otherwise kIoError.
#pragma once

#include <array>
#include <cstdint>

#include "fs/drivers/sd_host.h"

namespace fs::sd {

constexpr Command kGoIdle{0, Response::None};
constexpr Command kSendIdentification{2, Response::Register};
constexpr Command kSendAddress{3, Response::Word};
constexpr Command kSwitchFunction{6};
constexpr Command kSelect{7, Response::StatusBusy};
constexpr Command kSendInterfaceCondition{8, Response::Word};
constexpr Command kSendSpecificData{9, Response::Register};
constexpr Command kStopTransmission{12, Response::StatusBusy};
constexpr Command kSendStatus{13};
constexpr Command kReadBlock{17};
constexpr Command kReadBlocks{18};
constexpr Command kSetBlockCount{23};
constexpr Command kWriteBlock{24};
constexpr Command kWriteBlocks{25};
constexpr Command kEraseStart{32};
constexpr Command kEraseEnd{33};
constexpr Command kErase{38, Response::StatusBusy};
constexpr Command kApplicationCommand{55};
constexpr Command kSetBusWidth{6, Response::Status, true};
constexpr Command kSendSdStatus{13, Response::Status, true};
constexpr Command kSetPreEraseCount{23, Response::Status, true};
constexpr Command kSendOperatingCondition{41, Response::Unchecked, true};
constexpr Command kSendConfiguration{51, Response::Status, true};

constexpr unsigned kMostAttempts = 64;
constexpr unsigned kMostTimeouts = 3;

// Sleeps between two attempts.
void pauseForCard();

class Link {
public:
    // The card's relative address, in the upper half as commands carry it.
    void setAddress(std::uint32_t address) { mAddress = address; }
    [[nodiscard]] std::uint32_t address() const { return mAddress; }

    // One attempt. An error bit in the card's status makes it a failure.
    [[nodiscard]] Reply send(Command command, std::uint32_t argument = 0, Payload payload = {});
    Reply sendWithRetries(Command command, std::uint32_t argument = 0, Payload payload = {});

    void awaitNotBusy();

    // Waits out what the card is doing. False unless it is then in the transfer state and has no error to report.
    [[nodiscard]] bool endedWell();

    // Brings the card to where it takes a data command, stopping a transfer that is still open.
    void enterTransferState();

    // For diagnosis: how often the card has shown each bit of its status as an error.
    [[nodiscard]] const std::array<std::uint32_t, 32>& errorCounts() const { return mErrorCounts; }

private:
    void countErrors(std::uint32_t errors);

    std::uint32_t mAddress = 0;
    std::array<std::uint32_t, 32> mErrorCounts{};
};

}  // namespace fs::sd
