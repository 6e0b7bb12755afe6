/*
 * Adds to the bare controller what a conversation with a card needs: the announcement before
 * application commands, the check of the status in a response, retries, and waiting. send() makes
 * one attempt and reports its outcome, and the other methods build on it and throw when their
 * limits are used up. Each wait goes through pauseForCard(), so removing the card ends the loops
 * early.
 */
#include "fs/drivers/sd_link.h"

#include "fs/port/failure.h"
#include "kernel/kernel.h"
#include "soc/register.h"

namespace fs::sd {
namespace {

constexpr std::uint32_t kStatusErrors = 0x7FF9C000;
constexpr std::uint32_t kExpectsApplicationCommand = soc::bit(5);
constexpr std::uint32_t kReadyForData = soc::bit(8);
constexpr soc::Field kState{12, 9};
constexpr std::uint32_t kTransferState = 4;

constexpr os::Ticks kPauseTicks = 10;
constexpr unsigned kMostBusyPauses = 19800;

}  // namespace

void pauseForCard() {
    require(isCardPresent(), kNoDevice);
    os::delay(kPauseTicks);
}

Reply Link::send(Command command, std::uint32_t argument, Payload payload) {
    // The announcing command is not an application command itself, so the recursion ends after one
    // level.
    if (command.application) {
        const Reply announced = send(kApplicationCommand, mAddress);
        if (!announced) {
            return announced;
        }
        // Without this bit the card would take the next command as an ordinary one: index 6 would
        // switch a function instead of setting the bus width.
        if ((announced.word() & kExpectsApplicationCommand) == 0) {
            countErrors(kExpectsApplicationCommand);
            return {Outcome::Failed};
        }
    }
    Reply reply = host::execute(command, argument, payload);
    // Other responses hold other values in the same bits, which must not be read as errors.
    const bool isStatus = command.response == Response::Status || command.response == Response::StatusBusy;
    if (const std::uint32_t errors = reply.word() & kStatusErrors; isStatus && errors != 0) {
        countErrors(errors);
        reply.outcome = Outcome::Failed;
    }
    return reply;
}

Reply Link::sendWithRetries(Command command, std::uint32_t argument, Payload payload) {
    unsigned timeouts = 0;
    for (unsigned attempt = 0; attempt < kMostAttempts; ++attempt) {
        const Reply reply = send(command, argument, payload);
        if (reply) {
            return reply;
        }
        pauseForCard();
        // Only timeouts in a row count. The fourth gives kTimedOut, while mixed failures may use
        // up all 64 attempts and end in kIoError.
        timeouts = reply.outcome == Outcome::NoResponse ? timeouts + 1 : 0;
        require(timeouts <= kMostTimeouts, kTimedOut);
    }
    fail(kIoError);
}

void Link::awaitNotBusy() {
    for (unsigned pauses = 0; host::isCardBusy(); ++pauses) {
        require(pauses < kMostBusyPauses, kTimedOut);
        pauseForCard();
    }
}

bool Link::endedWell() {
    awaitNotBusy();
    // Asked only once, because a card clears its error bits on reporting them and a second answer
    // could hide the failure.
    const Reply status = send(kSendStatus, mAddress);
    return status && kState.of(status.word()) == kTransferState;
}

void Link::enterTransferState() {
    for (unsigned attempt = 0; attempt < kMostAttempts; ++attempt) {
        awaitNotBusy();
        const std::uint32_t status = sendWithRetries(kSendStatus, mAddress).word();
        if (kState.of(status) == kTransferState) {
            if ((status & kReadyForData) != 0) {
                return;
            }
        } else if (send(kStopTransmission)) {
            // The stop may leave the card busy, which the next round waits out before it asks for
            // the state again.
            continue;
        }
        pauseForCard();
    }
    fail(kIoError);
}

void Link::countErrors(std::uint32_t errors) {
    for (unsigned position = 0; position < mErrorCounts.size(); ++position) {
        mErrorCounts[position] += errors >> position & 1;
    }
}

}  // namespace fs::sd
